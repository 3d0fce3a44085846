#include "features/shell/presentation/app_shell_view_model.h"

#include "core/log_categories.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "core/router/shared_file_locations.h"
#include "core/rx/async_value.h"
#include "features/shell/pending_shared_audio.h"
#include "features/shell/presentation/shell_tabs.h"
#include "features/shell/shared_audio_importer.h"
#include "l10n/l10n.h"

#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <vector>

namespace {

// The text after the last "/" of a path, the whole path when it has none.
QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

AppShellViewModel::AppShellViewModel(QObject* parent) : ScreenViewModel(parent) { start(); }

AppShellViewModel::AppShellViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  start();
}

AppShellViewModel::~AppShellViewModel() {
  QObject::disconnect(routerConnection_);
  QObject::disconnect(stateConnection_);
}

void AppShellViewModel::start() {
  router_ = read(appRouterProvider);
  routerConnection_ = connect(router_.get(), &AppRouter::pagesChanged, this, &AppShellViewModel::selectedTabChanged);
  // Each new pending path is imported at once; a cleared cell (nothing or an empty text) is not.
  listen(pendingSharedAudioPathProvider, [this](const std::optional<QString>& path) {
    if (path && !path->isEmpty()) runFlow(importSharedInbox(*path));
  });
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    stateConnection_ = connect(application, &QGuiApplication::applicationStateChanged, this,
                               &AppShellViewModel::applicationStateChanged);
  }
}

int AppShellViewModel::selectedTab() const {
  return shell_tabs::tabIndexFor(QUrl(router_->location()).path(QUrl::FullyDecoded));
}

void AppShellViewModel::selectTab(int index) {
  if (index < 0 || index >= int(shell_tabs::kTabs.size())) return;
  context()->nav()->go(QLatin1String(shell_tabs::kTabs[index].path));
}

void AppShellViewModel::shown() {
  captureLaunchFile(router_->initialLocation());
  runFlow(importSharedInbox());
}

bool AppShellViewModel::onRouteLocationPushed(const QString& uri) {
  if (!isSharedFileUri(uri)) return false;
  // The same check as the router's stash: only an existing regular file reaches the import.
  if (const auto path = importableSharedFilePath(uri)) runFlow(importSharedInbox(*path));
  return true;
}

void AppShellViewModel::captureLaunchFile(const QString& launchLocation) {
  // The router resolved the location it started from and stashed its file already; passing the path
  // again would leave it pending through the first import and import it a second time on resume.
  if (launchLocation == router_->initialLocation()) return;
  if (!QUrl(launchLocation).isValid() || !isSharedFileUri(launchLocation)) return;
  if (const auto path = importableSharedFilePath(launchLocation)) {
    container().read(pendingSharedAudioPathProvider.notifier)->set(*path);
  }
}

void AppShellViewModel::applicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) runFlow(importSharedInbox());
}

void AppShellViewModel::setImporting(bool importing) {
  if (importing_ == importing) return;
  importing_ = importing;
  emit importingChanged();
}

QCoro::Task<void> AppShellViewModel::importSharedInbox(std::optional<QString> preferredPath) {
  if (importing_) co_return;
  // Set before the first wait, so that calls arriving close together find it set.
  setImporting(true);
  const QPointer<AppShellViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<SharedAudioImporter> importer = read(sharedAudioImporterProvider);
  const std::optional<QString> candidate = preferredPath ? preferredPath : read(pendingSharedAudioPathProvider);

  std::vector<qint64> ids;
  std::exception_ptr failure;
  try {
    if (candidate && !candidate->isEmpty()) {
      // Cleared before the import, so a file that fails is not tried again.
      container().read(pendingSharedAudioPathProvider.notifier)->set(std::nullopt);
      const QString fileName = fileNameOf(*candidate);
      const QString sourcePath = *candidate;
      const std::optional<qint64> id = co_await importer->importAudioFile(fileName, sourcePath);
      if (id) ids.push_back(*id);
    }
    const std::vector<qint64> inbox = co_await importer->importInboxAudioFiles();
    ids.insert(ids.end(), inbox.begin(), inbox.end());
  } catch (...) {
    failure = std::current_exception();
  }

  if (failure) {
    // Never swallowed: the file was taken out of the pending cell, so the user must hear that it failed.
    const QString message = rx::errorText(failure);
    qCWarning(lcImport).noquote() << "[import] a shared audio file could not be imported:" << message;
    if (context->mounted()) context->snacks()->show({.text = l10n::tr().importFailed(message), .style = SnackStyle::error});
  } else if (!ids.empty() && context->mounted()) {
    context->snacks()->showText(l10n::tr().importedFromOtherApp(int(ids.size())));
    context->nav()->go(ids.size() == 1 ? routes::lecture(ids.front()) : routes::lectures());
  }
  if (self) self->setImporting(false);
}
