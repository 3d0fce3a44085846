#include "composition/app_entry.h"

#include "composition/app_launch.h"

#include "composition/root_view.h"
#include "core/router/router_providers.h"
#include "composition/startup/app_startup.h"
#include "composition/startup/leftover_files.h"
#include "composition/startup/penwick_app.h"
#include "core/log_categories.h"
#include "features/recording/left_recordings.h"
#include "l10n/l10n.h"
#include "platform/json_preference_store.h"
#include "services/storage/app_data_dir.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

// Everything the application keeps for the run, released with the window: the root view first, then the
// QML engine, then the root view's state, then the service container. The root view is the window's
// child as this object is, but made after it, so the window would delete it after the container: its
// view models read providers as they go (the recording page stops a recording under way, which then
// goes on without the container), and they would read a container already freed.
class AppRuntime : public QObject {
 public:
  explicit AppRuntime(QObject* parent) : QObject(parent) {}
  ~AppRuntime() override {
    delete view;
    delete engine;
    app.reset();
    container.reset();  // also clears the root container it was set as
    AppStartup::finishPlayback();
  }

  std::unique_ptr<rx::ProviderContainer> container;
  std::unique_ptr<PenwickApp> app;
  QQmlEngine* engine = nullptr;
  QPointer<QQuickItem> view;
};

}  // namespace

extern "C" int penwick_app_main(QGuiApplication* application, QQuickWindow* window) {
  return launchPenwickApp(application, window, {});
}

int launchPenwickApp(QGuiApplication* application, QQuickWindow* window, std::vector<rx::Override> first) {
  if (application == nullptr || window == nullptr) {
    return 1;
  }
  QQuickStyle::setStyle(QStringLiteral("Material"));

  // One copy per data root: a second copy would move data, write the database and record beside the
  // first. It says so in its window and stops there, in the language the user chose; so does a copy
  // whose data folder cannot be written, naming the folder.
  const AppDataDir::RootLock lock = AppDataDir::lockDataRoot();
  if (lock != AppDataDir::RootLock::taken) {
    AppStartup::useChosenInterfaceLanguage([] { return std::make_shared<JsonPreferenceStore>(); });
    const QString appName = QStringLiteral("Tallowin");
    const QString notice =
        lock == AppDataDir::RootLock::heldByAnotherCopy
            ? l10n::tr().appAlreadyRunning(appName)
            : l10n::tr().appDataFolderNotWritable(appName, QDir::toNativeSeparators(AppDataDir::platformFolders().support));
    qCWarning(lcApp).noquote() << "[app]" << notice;
    auto* engine = new QQmlEngine(window);
    return createNoticeView(*engine, *window, notice) == nullptr ? 1 : 0;
  }

  AppStartup::initialisePlayback();
  AppStartup::installTls();

  auto* runtime = new AppRuntime(window);
  runtime->container =
      AppStartup::startContainer([] { return std::make_shared<JsonPreferenceStore>(); }, std::move(first));
  rx::ProviderContainer::setRoot(runtime->container.get());
  // Recordings an earlier run left unfinished are finished from their files before anything lists them.
  runtime->container->read(leftRecordingsProvider);
  // Merge files and model download folders an earlier run left are cleared in the background.
  runtime->container->read(leftoverFilesProvider);
  runtime->app = std::make_unique<PenwickApp>(*runtime->container);
  runtime->engine = new QQmlEngine();
  const auto router = runtime->container->read(appRouterProvider);
  runtime->view = createRootView(*runtime->engine, *window, *router, runtime->app.get());
  if (runtime->view == nullptr) {
    delete runtime;
    return 1;
  }
  return 0;
}
