#pragma once

#include "shared/ports/snack_port.h"

#include <QMetaObject>

#include <memory>

class AppRouter;
class ScreenHost;

// The snack port of the running application: asks the window's `SnackHost` through the screen host and
// runs the action of the snack shown last when its button is tapped. With the window's router, a snack
// that points to a location (SnackRequest::pointsTo) is taken away once the router shows it.
class QmlSnackPort final : public SnackPort {
 public:
  explicit QmlSnackPort(ScreenHost& host, std::shared_ptr<AppRouter> router = {});
  ~QmlSnackPort() override;
  QmlSnackPort(const QmlSnackPort&) = delete;
  QmlSnackPort& operator=(const QmlSnackPort&) = delete;

  void show(SnackRequest request) override;
  void withdraw(const QString& text) override;

 private:
  void pagesChanged();

  ScreenHost& host_;
  std::shared_ptr<AppRouter> router_;
  QMetaObject::Connection tapConnection_;
  QMetaObject::Connection pagesConnection_;
  // Only the snack shown last can be tapped or taken away: a new one replaces it.
  int shownId_ = 0;
  QString shownText_;
  QString shownPointsTo_;
  std::function<void()> shownAction_;
};
