#pragma once

#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppRouter;

// The view model of the app shell: the selected tab, tab taps, and the import of audio files that other
// apps hand over (a pending shared path, a location the system pushes, the launch location).
class AppShellViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int selectedTab READ selectedTab NOTIFY selectedTabChanged)
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

 public:
  explicit AppShellViewModel(QObject* parent = nullptr);
  explicit AppShellViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~AppShellViewModel() override;

  // The tab of the router's current location.
  int selectedTab() const;
  // True while an import runs; a further import request meanwhile does nothing.
  bool importing() const { return importing_; }

  // A tap on a tab: goes to its path (the stack is replaced, nothing is pushed).
  Q_INVOKABLE void selectTab(int index);
  // Called once, after the shell's first frame: takes a shared file from the launch location, then
  // imports what is pending.
  Q_INVOKABLE void shown();
  // A location pushed by the system: a shared-file location starts an import of its file (when it is an
  // existing regular file) and counts as handled; any other location is left to the router.
  Q_INVOKABLE bool onRouteLocationPushed(const QString& uri);

  // Writes the path of a shared-file launch location into the pending shared path, unless the router
  // started from that location (it stashed the file itself).
  void captureLaunchFile(const QString& launchLocation);
  // The application came back to the foreground (Qt::ApplicationActive): imports what is pending.
  void applicationStateChanged(Qt::ApplicationState state);

  // Imports the preferred path (else the pending one) and the inbox, then reports and opens what came in.
  QCoro::Task<void> importSharedInbox(std::optional<QString> preferredPath = std::nullopt);

 signals:
  void selectedTabChanged();
  void importingChanged();

 private:
  void start();
  void setImporting(bool importing);

  std::shared_ptr<AppRouter> router_;
  QMetaObject::Connection routerConnection_;
  QMetaObject::Connection stateConnection_;
  bool importing_ = false;
};
