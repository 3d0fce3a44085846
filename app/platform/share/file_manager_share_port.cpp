/*
 * Turns local paths into file URIs and asks the desktop's file manager over D-Bus to show them,
 * suspending the coroutine until the reply. Success means only that the call was answered without
 * an error, not that the user shared anything.
 */
#include "platform/share/file_manager_share_port.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QUrl>

#include <QCoroDBus>

FileManagerSharePort::FileManagerSharePort(QDBusConnection bus) : bus_(std::move(bus)) {}

QCoro::Task<ShareResult> FileManagerSharePort::shareFiles(QStringList paths, std::optional<QString> /*type*/,
                                                         std::optional<QString> /*subject*/,
                                                         std::optional<QRectF> /*anchor*/) {
  if (!bus_.isConnected() || paths.isEmpty()) co_return ShareResult::unavailable;
  QStringList uris;
  for (const QString& path : paths) uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();
  // After 10 s without a reply the call ends as an error, hence as unavailable.
  const QDBusPendingCall pending = bus_.asyncCall(call, 10'000);
  auto waiter = qCoro(pending);
  const QDBusMessage reply = co_await waiter.waitForFinished();
  co_return reply.type() == QDBusMessage::ReplyMessage ? ShareResult::success : ShareResult::unavailable;
}
