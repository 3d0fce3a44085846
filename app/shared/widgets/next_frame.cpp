/*
 * Emits one signal for a request, after the window's next swapped frame or, without a window, from
 * a queued call.
 */
#include "shared/widgets/next_frame.h"

void NextFrame::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  window_ = window;
  emit windowChanged();
}

void NextFrame::setPending(bool pending) {
  if (pending_ == pending) return;
  pending_ = pending;
  emit pendingChanged();
}

void NextFrame::request() {
  if (pending_) return;
  setPending(true);
  const quint64 ticket = ++ticket_;
  const auto fire = [this, ticket] {
    // request(), cancel() and request() take the ticket from 1 to 3, so a call still queued with 1
    // is dropped although a request is pending.
    if (!pending_ || ticket != ticket_) return;
    // Cleared first, so that a handler of frame can request again.
    setPending(false);
    emit frame();
  };
  if (window_) {
    connection_ = connect(window_, &QQuickWindow::frameSwapped, this, fire,
                          Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window_->update();
  } else {
    QMetaObject::invokeMethod(this, fire, Qt::QueuedConnection);
  }
}

void NextFrame::cancel() {
  QObject::disconnect(connection_);
  ++ticket_;
  setPending(false);
}
