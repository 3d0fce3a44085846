#include "shared/ports/qml_snack_port.h"

#include "shared/ports/screen_host.h"

QmlSnackPort::QmlSnackPort(ScreenHost& host) : host_(host) {
  tapConnection_ = QObject::connect(&host_, &ScreenHost::snackActionTapped, &host_, [this](int id) {
    if (id != shownId_ || !shownAction_) return;
    // Taken first: the action may show the next snack.
    const std::function<void()> action = std::exchange(shownAction_, {});
    action();
  });
}

QmlSnackPort::~QmlSnackPort() { QObject::disconnect(tapConnection_); }

void QmlSnackPort::show(SnackRequest request) {
  const QVariantMap snack{{QStringLiteral("text"), request.text},
                          {QStringLiteral("durationMs"), snackDisplayMs(request.duration, request.text, !request.actionLabel.isEmpty())},
                          {QStringLiteral("error"), request.style == SnackStyle::error},
                          {QStringLiteral("actionLabel"), request.actionLabel}};
  shownAction_ = std::move(request.onAction);
  shownId_ = host_.requestSnack(snack);
}
