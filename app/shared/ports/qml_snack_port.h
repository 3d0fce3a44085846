#pragma once

#include "shared/ports/snack_port.h"

#include <QMetaObject>

class ScreenHost;

// The snack port of the running application: asks the window's `SnackHost` through the screen host and
// runs the action of the snack shown last when its button is tapped.
class QmlSnackPort final : public SnackPort {
 public:
  explicit QmlSnackPort(ScreenHost& host);
  ~QmlSnackPort() override;
  QmlSnackPort(const QmlSnackPort&) = delete;
  QmlSnackPort& operator=(const QmlSnackPort&) = delete;

  void show(SnackRequest request) override;

 private:
  ScreenHost& host_;
  QMetaObject::Connection tapConnection_;
  // Only the snack shown last can be tapped: a new one replaces it.
  int shownId_ = 0;
  std::function<void()> shownAction_;
};
