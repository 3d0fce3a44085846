#include "shared/ports/qml_snack_port.h"

#include "core/router/app_router.h"
#include "shared/ports/screen_host.h"

#include <QUrl>

namespace {

// The page a location shows, without its query: "/me/ai-settings?x=1" is "/me/ai-settings".
QString pageOf(const QString& location) { return QUrl(location).path(); }

}  // namespace

QmlSnackPort::QmlSnackPort(ScreenHost& host, std::shared_ptr<AppRouter> router)
    : host_(host), router_(std::move(router)) {
  tapConnection_ = QObject::connect(&host_, &ScreenHost::snackActionTapped, &host_, [this](int id) {
    if (id != shownId_ || !shownAction_) return;
    // Taken first: the action may show the next snack.
    const std::function<void()> action = std::exchange(shownAction_, {});
    action();
  });
  if (router_) {
    pagesConnection_ = QObject::connect(router_.get(), &AppRouter::pagesChanged, &host_, [this] { pagesChanged(); });
  }
}

QmlSnackPort::~QmlSnackPort() {
  QObject::disconnect(tapConnection_);
  QObject::disconnect(pagesConnection_);
}

void QmlSnackPort::show(SnackRequest request) {
  const QVariantMap snack{{QStringLiteral("text"), request.text},
                          {QStringLiteral("durationMs"), snackDisplayMs(request.duration, request.text, !request.actionLabel.isEmpty())},
                          {QStringLiteral("error"), request.style == SnackStyle::error},
                          {QStringLiteral("actionLabel"), request.actionLabel}};
  shownAction_ = std::move(request.onAction);
  shownText_ = request.text;
  shownPointsTo_ = request.pointsTo;
  shownId_ = host_.requestSnack(snack);
}

void QmlSnackPort::withdraw(const QString& text) {
  if (shownId_ == 0 || text != shownText_) return;
  host_.dismissSnack(shownId_);
  shownAction_ = {};
  shownText_.clear();
  shownPointsTo_.clear();
}

void QmlSnackPort::pagesChanged() {
  // The student has gone where the snack points: it has said what it had to say.
  if (shownPointsTo_.isEmpty() || pageOf(router_->location()) != pageOf(shownPointsTo_)) return;
  withdraw(shownText_);
}
