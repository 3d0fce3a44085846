#include "services/net/http_client.h"

#include "services/net/bundled_roots_overrides.h"

#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>
#include <utility>

namespace {

QMutex overrideMutex;
std::shared_ptr<const BundledRootsOverrides> installedOverride;

// The application's HTTP client: every reply gets the read buffer, and every request carries one fixed
// security context when one is given.
class HttpClient : public QNetworkAccessManager {
 public:
  HttpClient(std::optional<QSslConfiguration> context, QObject* parent)
      : QNetworkAccessManager(parent), context_(std::move(context)) {}

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
    QNetworkRequest request(original);
    if (context_) request.setSslConfiguration(*context_);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    // Qt passes the limit on to the thread that reads the connection only once the request has been
    // handed to that thread: at once for a request without a body, on the next turn of the event loop
    // for one with a body (a limit set before is not passed on). It is set at both times; a second
    // setting of the same size changes nothing.
    reply->setReadBufferSize(kReplyReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReplyReadBufferBytes); }, Qt::QueuedConnection);
    return reply;
  }

 private:
  std::optional<QSslConfiguration> context_;
};

}  // namespace

QNetworkAccessManager* BundledRootsOverrides::createHttpClient(const QSslConfiguration& /*context*/,
                                                               QObject* parent) const {
  return new HttpClient(context_, parent);
}

std::shared_ptr<const BundledRootsOverrides> BundledRootsOverrides::current() {
  QMutexLocker lock(&overrideMutex);
  return installedOverride;
}

void BundledRootsOverrides::install(std::shared_ptr<const BundledRootsOverrides> overrides) {
  QMutexLocker lock(&overrideMutex);
  installedOverride = std::move(overrides);
}

QNetworkAccessManager* createHttpClient(QObject* parent, const QSslConfiguration& context) {
  if (const auto overrides = BundledRootsOverrides::current()) {
    return overrides->createHttpClient(context, parent);
  }
  if (!context.isNull()) return new HttpClient(context, parent);
  return new HttpClient(std::nullopt, parent);
}

bool announcesBodyAbove(const QNetworkReply& reply, qint64 maxBytes) {
  const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
  return length.isValid() && length.toLongLong() > maxBytes;
}

bool appendWithinCap(QByteArray& body, const QByteArray& piece, qint64 maxBytes) {
  constexpr qint64 kReserveFrom = 1024 * 1024;
  const qint64 size = body.size() + piece.size();
  if (size > maxBytes) return false;
  if (size > kReserveFrom && body.capacity() < maxBytes) body.reserve(maxBytes);
  body += piece;
  return true;
}

void dropReply(QNetworkReply*& reply, const QObject* receiver) {
  if (reply == nullptr) return;
  QNetworkReply* const dropped = std::exchange(reply, nullptr);
  QObject::disconnect(dropped, nullptr, receiver, nullptr);
  if (dropped->isRunning()) dropped->abort();
  dropped->deleteLater();
}
