/*
 * Decides whether a request may carry a secret to an address. ensureCredentialTransport is the
 * asynchronous entry: it looks up the host where the answer depends on it and hands the addresses
 * to credentialTransportAllowed, which decides without network access and tests them with
 * isLocalNetworkAddress. One public address among those of an http host is enough to refuse it.
 */
#include "services/ai/ai_credential_transport.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHostInfo>
#include <QObject>
#include <QPromise>

#include <memory>

namespace {

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }
bool isHttp(const QUrl& url) { return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0; }

// A user name or password in the address: Qt would send them as credentials of their own (answering a 401
// with them), whatever the rule says about the address.
bool hasUserInfo(const QUrl& url) { return !url.userInfo().isEmpty(); }

QCoro::Task<QList<QHostAddress>> resolve(QString host) {
  const QHostAddress literal(host);
  if (!literal.isNull()) co_return QList<QHostAddress>{literal};
  auto promise = std::make_shared<QPromise<QList<QHostAddress>>>();
  QFuture<QList<QHostAddress>> future = promise->future();
  promise->start();
  // The context keeps the answer from arriving after this frame is gone; it lives until the future ends.
  QObject context;
  QHostInfo::lookupHost(host, &context, [promise](const QHostInfo& info) {
    // A failed lookup gives an empty list, which credentialTransportAllowed refuses for http.
    promise->addResult(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    promise->finish();
  });
  QList<QHostAddress> addresses = co_await future;
  co_return addresses;
}

}  // namespace

bool isLocalNetworkAddress(const QHostAddress& address) {
  if (address.isNull()) return false;
  if (address.isLoopback()) return true;
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);  // also reads ::ffff:a.b.c.d
  if (isIpv4) {
    const QHostAddress v4(ipv4);
    if (v4.isLoopback()) return true;
    return v4.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8) ||
           v4.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12) ||
           v4.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16);
  }
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
  return address.isInSubnet(QHostAddress(QStringLiteral("fc00::")), 7);
}

bool credentialTransportAllowed(const QUrl& url, const QList<QHostAddress>& resolved) {
  if (!url.isValid() || url.host().isEmpty() || hasUserInfo(url)) return false;
  // https passes before the addresses are looked at, so the caller may hand over an empty list.
  if (isHttps(url)) return true;
  if (!isHttp(url) || resolved.isEmpty()) return false;
  for (const QHostAddress& address : resolved) {
    if (!isLocalNetworkAddress(address)) return false;
  }
  return true;
}

QCoro::Task<void> ensureCredentialTransport(QUrl url, QString secret) {
  if (hasUserInfo(url)) throw AiChatException(l10n::tr().enterValidApiUrlFirst());
  if (secret.isEmpty()) co_return;
  QList<QHostAddress> resolved;
  const QString host = url.host();
  // Only http needs the lookup. For other schemes the list stays empty, and the check below still
  // accepts https and refuses the rest.
  if (isHttp(url) && !host.isEmpty()) {
    auto lookup = resolve(host);
    resolved = co_await std::move(lookup);
  }
  if (!credentialTransportAllowed(url, resolved)) throw AiChatException(l10n::tr().enterValidApiUrlFirst());
}
