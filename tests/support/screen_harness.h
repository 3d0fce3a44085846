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

#include <memory>
#include <vector>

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

}  // namespace test_support
