/*
 * Renders QML screens in a real window against a test container, then finds, reads and clicks what
 * is drawn. The constructor builds the database first, then the overrides that hand it out, the
 * container made from them and the application on that container; the destructor takes this apart
 * so that flows can still end while the container lives. Both show methods list their top item in
 * `shown_`, which the destructor deletes. The free functions look items up by objectName at each
 * call and wait through `waitUntil`. The root container and locale are process-wide, so two
 * harnesses must not live at once.
 */
#include "support/screen_harness.h"

#include "composition/root_view.h"
#include "core/assets/app_assets.h"
#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/router/router_providers.h"
#include "core/rx/flows_in_flight.h"
#include "data/database_providers.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"
#include "shared/ports/screen_ports.h"
#include "shared/screen/page_view_context.h"
#include "shared/widgets/icon_fonts.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/quick_find.h"
#include "support/screen_input.h"
#include "support/temp_database.h"
#include "support/test_paths.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickStyle>

namespace test_support {

namespace {

// Later siblings draw above earlier ones, so the dialog and snack hosts stay after `screenSlot`.
// Popups live in the window's overlay, outside this item's tree, where inherited mirroring does
// not reach them; hence the separate OverlayMirroring.
const char kFrame[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin

Item {
    id: frame
    property bool rightToLeft: false
    anchors.fill: parent
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true
    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.secondary
    Material.background: AppTheme.pageBackground
    Material.foreground: AppTheme.onSurface
    Rectangle { anchors.fill: parent; color: AppTheme.pageBackground }
    Item { objectName: "screenSlot"; anchors.fill: parent }
    OverlayMirroring { target: frame.Overlay.overlay; enabled: frame.LayoutMirroring.enabled }
    DialogHost { anchors.fill: parent }
    ControlKeyboard {}
    SnackHost {
        anchors.fill: parent
        bottomInset: 72
    }
}
)";

}  // namespace

// Other platforms, "offscreen" for one, count as unable to render. Tests ask this before they
// construct a harness.
bool ScreenHarness::canRender() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QString ScreenHarness::skipReason() { return QStringLiteral("needs an X server (run through ./test.sh)"); }

ScreenHarness::ScreenHarness(QString language, std::vector<rx::Override> overrides, Ports ports)
    : language_(std::move(language)),
      nav_(std::make_shared<RecordingNavPort>()),
      snacks_(std::make_shared<RecordingSnackPort>()),
      dialogs_(std::make_shared<ScriptedDialogPort>()) {
  // Once per process: Qt warns when the style is set after Qt Quick Controls were loaded.
  if (QQuickStyle::name() != QLatin1String("Material")) QQuickStyle::setStyle(QStringLiteral("Material"));
  icon_fonts::install(AppAssets::path(QStringLiteral("fonts")));
  // The folder is made before the FixedDataRoot below points to it. The database file lies in the
  // same temporary directory, which is declared before the other resources and so outlives them.
  QDir().mkpath(tempPath(QStringLiteral("data")));
  database_ = databaseAt(tempPath(QStringLiteral("screens.sqlite")));

  // The test's own overrides come first: the container takes the first override of a provider, so a
  // test may replace any of the stand-ins below (the real keyring for the in-memory secure store).
  std::vector<rx::Override> all = std::move(overrides);
  for (rx::Override& standIn : std::vector<rx::Override>{
      preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
      secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
      localePrefsOverride(LocalePrefs(language_, std::nullopt, std::nullopt)),
      dataRootProvider.overrideWithValue(
          std::shared_ptr<DataRoot>(std::make_shared<FixedDataRoot>(tempPath(QStringLiteral("data"))))),
      databaseProvider.overrideWithValue(database_),
  }) {
    all.push_back(std::move(standIn));
  }
  // Added last, so a test's own override of `screenPortsProvider` still wins. With `Ports::real`
  // the recording ports exist but are not given to the container, so `nav()`, `snacks()` and
  // `dialogs()` show nothing of what screens do through it.
  if (ports == Ports::fakes) all.push_back(screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}));
  container_ = std::make_unique<rx::ProviderContainer>(std::move(all));
  rx::ProviderContainer::setRoot(container_.get());
  // Sets the interface language (and with it the direction) as the application does at start-up.
  app_ = std::make_unique<PenwickApp>(*container_);

  engine_ = std::make_unique<QQmlEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/"));
  window_.resize(1280, 720);
}

ScreenHarness::~ScreenHarness() {
  // Flows still running (an answer being stored after its page closed) end before the container goes:
  // they may read from it when their database work comes back. After 300 ms with no flow ending the
  // harness stops waiting. A flow that waits for the user (a sheet still open) ends once the views go,
  // which answers it with nothing, so the harness waits again after them.
  const auto awaitFlows = [] {
    // Each flow that ends starts a fresh wait: three flows ending 200 ms apart are all awaited,
    // though the last takes 600 ms.
    for (int last = rx::flowsInFlight(); last > 0;) {
      waitUntil([&] { return rx::flowsInFlight() < last; }, std::chrono::milliseconds(300));
      const int now = rx::flowsInFlight();
      if (now == last) break;
      last = now;
    }
  };
  awaitFlows();
  // The views are children of `window_`, which would delete them only after the container had
  // gone, so they are deleted here, the latest first. An item from showQml goes with its frame.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) delete *it;
  shown_.clear();
  awaitFlows();
  engine_.reset();
  app_.reset();
  // The root was set from a plain pointer, so it is cleared before the container it points to is
  // destroyed.
  rx::ProviderContainer::setRoot(nullptr);
  container_.reset();
  // Closed explicitly because `database()` shares ownership: a test still holding it would
  // otherwise keep the file open while the temporary directory is removed.
  database_->close();
  // The locale outlives the harness, so it is cleared for the next test in the process.
  setCurrentAppLocale(std::nullopt);
  l10n::notifyInterfaceLanguageChanged();
}

QQuickItem* ScreenHarness::showRootView(AppRouter* router) {
  AppRouter& shownRouter = router != nullptr ? *router : *container_->read(appRouterProvider);
  QQuickItem* root = createRootView(*engine_, window_, shownRouter, app_.get());
  if (root != nullptr) shown_.push_back(root);
  window_.show();
  waitUntil([&] { return window_.isExposed(); });
  return root;
}

QQuickItem* ScreenHarness::showQml(const QByteArray& source) {
  errors_.clear();
  QQmlComponent frameComponent(engine_.get());
  frameComponent.setData(kFrame, QUrl(QStringLiteral("qrc:/screen_harness/Frame.qml")));
  // Creation is split so that the direction and parent are in place before `completeCreate` runs
  // the completion handlers. The screen below is made the same way.
  auto* frame = qobject_cast<QQuickItem*>(frameComponent.beginCreate(engine_->rootContext()));
  if (frame == nullptr) {
    errors_ = frameComponent.errorString();
    return nullptr;
  }
  frame->setProperty("rightToLeft", app_->rightToLeft());
  frame->setParent(&window_);
  frame->setParentItem(window_.contentItem());
  frameComponent.completeCreate();
  shown_.push_back(frame);

  QQmlComponent component(engine_.get());
  component.setData(source, QUrl(QStringLiteral("qrc:/screen_harness/Screen.qml")));
  QObject* object = component.beginCreate(engine_->rootContext());
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) {
    errors_ = component.errorString();
    // A root that is not an Item ends here too. The empty frame stays in `shown_` until teardown.
    delete object;
    return nullptr;
  }
  QQuickItem* slot = nullptr;
  // Looks at direct children only, so `screenSlot` must stay directly under the frame's root.
  for (QQuickItem* child : frame->childItems()) {
    if (child->objectName() == QLatin1String("screenSlot")) slot = child;
  }
  item->setParent(frame);
  item->setParentItem(slot);
  // A one-time size, not a binding: resizing the window later does not by itself resize the item.
  item->setSize(QSizeF(window_.width(), window_.height()));
  component.completeCreate();
  window_.show();
  waitUntil([&] { return window_.isExposed(); });
  return item;
}

QString ScreenHarness::screenshot(const QString& screen) {
  // Two frames: the first after a change may still lack text laid out in it.
  for (int frame = 0; frame < 2; ++frame) {
    window_.requestUpdate();
    // The condition is never true, so each turn runs the event loop for its full 120 ms, about 240
    // ms in all.
    waitUntil([] { return false; }, std::chrono::milliseconds(120));
  }
  return saveScreenshot(window_, screen + QLatin1Char('-') + language_);
}

bool shown(const QQuickItem* item) {
  // `isVisible` already takes the parents into account; `opacity` is the item's own value.
  return item != nullptr && item->isVisible() && item->opacity() > 0 && item->width() > 0 && item->height() > 0;
}

QQuickItem* find(ScreenHarness& screen, const QString& objectName) { return findInScene(screen.window(), objectName); }

QQuickItem* waitFor(ScreenHarness& screen, const QString& objectName, std::chrono::milliseconds settleTime) {
  if (!waitUntil([&] { return shown(find(screen, objectName)); })) return nullptr;
  if (settleTime.count() > 0) settle(settleTime);
  // Looked up again rather than kept from the wait, since the first item may have been destroyed
  // or hidden while settling.
  QQuickItem* item = find(screen, objectName);
  return shown(item) ? item : nullptr;
}

// An item without a `text` property gives an empty string as well.
QString textOf(const QQuickItem* item) { return item != nullptr ? item->property("text").toString() : QString(); }

QString textOf(ScreenHarness& screen, const QString& objectName) { return textOf(find(screen, objectName)); }

void settle(std::chrono::milliseconds time) { waitUntil([] { return false; }, time); }

bool stackSettles(ScreenHarness& screen) {
  return waitUntil([&] {
    const QQuickItem* stack = find(screen, QStringLiteral("routerStack"));
    // A missing stack counts as not settled, so this also waits for the root view to make one.
    return stack != nullptr && !stack->property("busy").toBool();
  });
}

void click(ScreenHarness& screen, QQuickItem* item) { clickItem(screen.window(), item); }

void expectInsideWindow(ScreenHarness& screen, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  // Mapped to the scene, so parents' offsets and scaling count. In a window 1280 wide, an item at
  // x 1200 passes with width 80 (right edge 1280) and fails with width 100 (1300).
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  EXPECT_GE(box.left(), 0);
  EXPECT_GE(box.top(), 0);
  EXPECT_LE(box.right(), screen.window().width());
  EXPECT_LE(box.bottom(), screen.window().height());
}

std::shared_ptr<PageViewContext> realDialogContext(ScreenHarness& screen) {
  // Each call makes new recorders, so what this context records does not appear in `screen.nav()`
  // or `screen.snacks()`. The preference store is the container's own.
  return std::make_shared<PageViewContext>(
      ScreenPorts{std::make_shared<RecordingNavPort>(), std::make_shared<RecordingSnackPort>(),
                  std::make_shared<QmlDialogPort>(ScreenHost::instance())},
      screen.container().read(preferenceStoreProvider));
}

}  // namespace test_support
