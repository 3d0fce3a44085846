#pragma once

// Screens rendered for tests and screenshots: a 1280 x 720 window under Xvfb, one interface language
// ("en", "ar" mirrored, "zh-Hant", ...), a container on a database in a temporary folder with in-memory
// stores, recording navigation and snack ports and a scripted dialog port (or the real ports), set as the
// root container while the harness lives. Screenshots go to build/screenshots/<screen>-<language>.png.

#include "composition/startup/penwick_app.h"
#include "core/router/app_router.h"
#include "core/rx/rx.h"
#include "data/app_database.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

class PageViewContext;

namespace test_support {

class ScreenHarness {
 public:
  enum class Ports { fakes, real };

  explicit ScreenHarness(QString language, std::vector<rx::Override> overrides = {}, Ports ports = Ports::fakes);
  ~ScreenHarness();
  ScreenHarness(const ScreenHarness&) = delete;
  ScreenHarness& operator=(const ScreenHarness&) = delete;

  // False (with the reason in `skipReason`) when there is no X server to render on.
  static bool canRender();
  static QString skipReason();

  // The application's root view over `router` (the router the container's appRouterProvider gives when
  // null), shown in the window.
  QQuickItem* showRootView(AppRouter* router = nullptr);
  // QML source (importing Tallowin) shown in a frame that follows the language's direction and holds the
  // dialog and snack hosts. Null, with the errors printed by the test, when it does not load.
  QQuickItem* showQml(const QByteArray& source);
  // Errors of the last showQml.
  const QString& errors() const { return errors_; }

  // Waits for a frame and saves build/screenshots/<screen>-<language>.png; returns the path.
  QString screenshot(const QString& screen);

  const QString& language() const { return language_; }
  rx::ProviderContainer& container() { return *container_; }
  QQuickWindow& window() { return window_; }
  QQmlEngine& engine() { return *engine_; }
  std::shared_ptr<AppDatabase> database() const { return database_; }
  RecordingNavPort& nav() { return *nav_; }
  RecordingSnackPort& snacks() { return *snacks_; }
  ScriptedDialogPort& dialogs() { return *dialogs_; }
  QString tempPath(const QString& relative) const { return tempDir_.filePath(relative); }

 private:
  QString language_;
  QTemporaryDir tempDir_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<RecordingNavPort> nav_;
  std::shared_ptr<RecordingSnackPort> snacks_;
  std::shared_ptr<ScriptedDialogPort> dialogs_;
  std::unique_ptr<rx::ProviderContainer> container_;
  std::unique_ptr<PenwickApp> app_;
  QQuickWindow window_;
  std::unique_ptr<QQmlEngine> engine_;
  std::vector<QObject*> shown_;
  QString errors_;
};

// Looking at a shown screen the way its tests do, by the items' objectNames.

// Whether a person can see `item`: it exists, it and its parents are visible, it is not fully transparent
// and it has a size.
bool shown(const QQuickItem* item);
// The item of that name in the window's whole scene, popups included; of several, the one shown.
QQuickItem* find(ScreenHarness& screen, const QString& objectName);
// The item of that name once it is shown; null when it is not shown within ten seconds. With `settleTime`,
// the item is looked up again that long after it showed (past a sheet's opening transition, since a
// sheet that closed before may still hold an item of that name).
QQuickItem* waitFor(ScreenHarness& screen, const QString& objectName, std::chrono::milliseconds settleTime = {});
// The `text` of the item (of the item of that name); empty when there is none.
QString textOf(const QQuickItem* item);
QString textOf(ScreenHarness& screen, const QString& objectName);
// Lets the event loop run for `time`: transitions, animations and queued work go on meanwhile.
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(300));
// Waits until the router's page stack (in the root view) has finished its transition.
bool stackSettles(ScreenHarness& screen);
// A left click in the middle of `item` after the next frame (see clickItem).
void click(ScreenHarness& screen, QQuickItem* item);
// Checks that `item` lies wholly inside the window.
void expectInsideWindow(ScreenHarness& screen, QQuickItem* item);
// A page's view context whose dialogs open in the window's real dialog host (navigation and snacks are
// recorded), for showing a screen's own sheet or dialog as its flow does.
std::shared_ptr<PageViewContext> realDialogContext(ScreenHarness& screen);

}  // namespace test_support
