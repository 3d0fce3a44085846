/*
 * Turns acquire() and release() into one asynchronous logind call and a held file descriptor.
 * wanted_ records the latest request, pending_ keeps a second call from starting, and the reply
 * handler compares the two before it stores the lock.
 */
#include "platform/keep_awake/logind_keep_awake.h"

#include "core/log_categories.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

LogindKeepAwake::LogindKeepAwake(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)) {}

LogindKeepAwake::~LogindKeepAwake() = default;

void LogindKeepAwake::acquire() {
  wanted_ = true;
  // After acquire(), release(), acquire() during one open call, no second call is made: wanted_ is
  // true again and the first reply is kept.
  if (lock_ || pending_ || !bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(service_, QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("idle:sleep") << QStringLiteral("Tallowin") << QStringLiteral("Recording a lecture")
       << QStringLiteral("block");
  pending_ = true;
  // The watcher is a child of this object, which is also the connection's context, so the handler
  // cannot run after destruction.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    pending_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
    // A failure is not retried here; with pending_ cleared, the next acquire() asks again.
    if (reply.isError()) {
      qCDebug(lcKeepAwake) << "inhibit failed:" << reply.error().name();
      return;
    }
    if (!wanted_) return;  // released meanwhile: the descriptor closes with the reply
    const QDBusUnixFileDescriptor descriptor = reply.value();
    if (descriptor.isValid()) lock_ = descriptor;
  });
}

void LogindKeepAwake::release() {
  wanted_ = false;
  lock_.reset();  // closing our copy of the descriptor ends the lock
}
