#include "services/net/http_client.h"

#include "services/net/bundled_roots_overrides.h"

#include "core/log_categories.h"

#include <QCoroFuture>
#include <QDebug>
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

std::optional<QSslConfiguration> resultOf(const PendingSslContext& context) {
  if (!context.isFinished() || context.resultCount() == 0) return std::nullopt;  // coming, cancelled or failed
  return context.result();
}

// The application's HTTP client: every reply gets the read buffer, and every request carries one fixed
// security context when one is given: the override's when there is one and it came, else the caller's.
class HttpClient : public QNetworkAccessManager {
 public:
  HttpClient(std::optional<QSslConfiguration> own, std::optional<PendingSslContext> forced, QObject* parent)
      : QNetworkAccessManager(parent), own_(std::move(own)), forced_(std::move(forced)) {}

  // The override's context on its way, when the client has one that is not known yet.
  std::optional<PendingSslContext> contextStillComing() const {
    if (forced_ && !forced_->isFinished()) return forced_;
    return std::nullopt;
  }

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
    QNetworkRequest request(original);
    if (contextStillComing()) {
      // A sender that did not await trustedRootsKnown: the request is not held back (nothing here may
      // wait), so it goes out with the caller's context, which trusts the system's roots only.
      qCWarning(lcTls).noquote() << "[tls] a request went out before the trusted roots were known: "
                                 << original.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    }
    std::optional<QSslConfiguration> context = forced_ ? resultOf(*forced_) : std::nullopt;
    if (!context) context = own_;
    if (context) request.setSslConfiguration(*context);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    limitReadBuffer(reply);
    return reply;
  }

 private:
  static void limitReadBuffer(QNetworkReply* reply) {
    // Qt passes the limit on to the thread that reads the connection only once the request has been
    // handed to that thread: at once for a request without a body, on the next turn of the event loop
    // for one with a body (a limit set before is not passed on). It is set at both times; a second
    // setting of the same size changes nothing.
    reply->setReadBufferSize(kReplyReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReplyReadBufferBytes); }, Qt::QueuedConnection);
  }

  std::optional<QSslConfiguration> own_;
  std::optional<PendingSslContext> forced_;
};

}  // namespace

BundledRootsOverrides::BundledRootsOverrides(const QSslConfiguration& context)
    : context_(QtFuture::makeReadyFuture(std::optional<QSslConfiguration>(context))) {}

std::optional<QSslConfiguration> BundledRootsOverrides::context() const { return resultOf(context_); }

QNetworkAccessManager* BundledRootsOverrides::createHttpClient(const QSslConfiguration& context,
                                                               QObject* parent) const {
  return new HttpClient(context.isNull() ? std::nullopt : std::optional<QSslConfiguration>(context), context_,
                        parent);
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
  return new HttpClient(context.isNull() ? std::nullopt : std::optional<QSslConfiguration>(context), std::nullopt,
                        parent);
}

QCoro::Task<void> trustedRootsKnown(const QNetworkAccessManager& client) {
  const auto* http = dynamic_cast<const HttpClient*>(&client);
  const std::optional<PendingSslContext> coming = http != nullptr ? http->contextStillComing() : std::nullopt;
  if (!coming) co_return;
  QFuture<void> known(*coming);
  co_await known;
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
