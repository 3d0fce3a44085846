#include "services/net/http_client.h"

#include "services/net/bundled_roots_overrides.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

QMutex overrideMutex;
std::shared_ptr<const BundledRootsOverrides> installedOverride;

std::optional<QSslConfiguration> resultOf(const PendingSslContext& context) {
  if (context.resultCount() == 0) return std::nullopt;  // cancelled or failed
  return context.result();
}

// The application's HTTP client: every reply gets the read buffer, and every request carries one fixed
// security context when one is given: the override's when there is one and it came, else the caller's.
// While the override's context is still being made, a request is answered by a WaitingReply.
class HttpClient : public QNetworkAccessManager {
 public:
  HttpClient(std::optional<QSslConfiguration> own, std::optional<PendingSslContext> forced, QObject* parent)
      : QNetworkAccessManager(parent), own_(std::move(own)), forced_(std::move(forced)) {}

  // Hands the request to Qt with the security context: the override's context must be known.
  QNetworkReply* send(Operation op, const QNetworkRequest& original, QIODevice* data) {
    QNetworkRequest request(original);
    std::optional<QSslConfiguration> context = forced_ ? resultOf(*forced_) : std::nullopt;
    if (!context) context = own_;
    if (context) request.setSslConfiguration(*context);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    limitReadBuffer(reply);
    return reply;
  }

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override;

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

// The reply to a request made while the override's context is still being made. The request is sent
// once the context is known; until then the reply is running and holds nothing. Then the sent request's
// head, body, progress, errors and end are this reply's own: its head and attributes are copied, its
// body is read through this reply (so the sent reply's read buffer still bounds what waits unread), and
// abort, the read buffer's size and ignoring TLS errors are passed on to it. Aborted before the context
// is known, it ends as cancelled and sends nothing.
class WaitingReply : public QNetworkReply {
 public:
  WaitingReply(HttpClient& client, QNetworkAccessManager::Operation op, const QNetworkRequest& request, QIODevice* data,
               const PendingSslContext& context)
      : QNetworkReply(&client), client_(&client), data_(data) {
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QObject::connect(&watcher_, &QFutureWatcherBase::finished, this, [this] { send(); });
    watcher_.setFuture(context);
  }

  // The sent reply stays the client's child, as Qt made it: the client deletes every reply below it
  // when it goes (children of children too), so it must not be this reply's child as well. Deleted
  // first, this reply lets go of it.
  ~WaitingReply() override {
    QNetworkReply* sent = sent_;
    dropReply(sent, this);
  }

  void abort() override {
    if (sent_) {
      sent_->abort();
      return;
    }
    if (isFinished()) return;
    watcher_.disconnect(this);
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
  }

  void close() override {
    abort();
    QNetworkReply::close();
  }

  void ignoreSslErrors() override {
    ignoreSslErrors_ = true;
    if (sent_) sent_->ignoreSslErrors();
  }

  void setReadBufferSize(qint64 size) override {
    QNetworkReply::setReadBufferSize(size);
    if (sent_) sent_->setReadBufferSize(size);
  }

  qint64 bytesAvailable() const override {
    return QNetworkReply::bytesAvailable() + (sent_ ? sent_->bytesAvailable() : 0);
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (!sent_) return 0;
    return sent_->read(data, maxSize);
  }

 private:
  void send() {
    if (isFinished() || client_ == nullptr) return;
    sent_ = client_->send(operation(), request(), data_);
    if (readBufferSize() != kReplyReadBufferBytes) sent_->setReadBufferSize(readBufferSize());
    if (ignoreSslErrors_) sent_->ignoreSslErrors();
    QNetworkReply* const sent = sent_.data();
    connect(sent, &QNetworkReply::metaDataChanged, this, [this] {
      copyHead();
      emit metaDataChanged();
    });
    connect(sent, &QNetworkReply::readyRead, this, [this] { emit readyRead(); });
    connect(sent, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(sent, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(sent, &QNetworkReply::requestSent, this, &QNetworkReply::requestSent);
    connect(sent, &QNetworkReply::socketStartedConnecting, this, &QNetworkReply::socketStartedConnecting);
    connect(sent, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(sent, &QNetworkReply::encrypted, this, &QNetworkReply::encrypted);
    connect(sent, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    connect(sent, &QNetworkReply::errorOccurred, this, [this](NetworkError code) {
      copyHead();
      setError(code, sent_->errorString());
      emit errorOccurred(code);
    });
    connect(sent, &QNetworkReply::finished, this, [this] {
      copyHead();
      setError(sent_->error(), sent_->errorString());
      setFinished(true);
      emit finished();
    });
  }

  void copyHead() {
    setUrl(sent_->url());
    for (const RawHeaderPair& header : sent_->rawHeaderPairs()) setRawHeader(header.first, header.second);
    // Every attribute a reply can carry lies below 64 (QNetworkRequest::User is 1000).
    for (int code = 0; code < 64; ++code) {
      const auto attribute = QNetworkRequest::Attribute(code);
      const QVariant value = sent_->attribute(attribute);
      if (value.isValid()) setAttribute(attribute, value);
    }
  }

  QPointer<HttpClient> client_;
  QIODevice* data_;
  QFutureWatcher<std::optional<QSslConfiguration>> watcher_;
  QPointer<QNetworkReply> sent_;
  bool ignoreSslErrors_ = false;
};

QNetworkReply* HttpClient::createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) {
  if (forced_ && !forced_->isFinished()) {
    auto* waiting = new WaitingReply(*this, op, original, data, *forced_);
    waiting->setReadBufferSize(kReplyReadBufferBytes);
    return waiting;
  }
  return send(op, original, data);
}

}  // namespace

BundledRootsOverrides::BundledRootsOverrides(const QSslConfiguration& context)
    : context_(QtFuture::makeReadyFuture(std::optional<QSslConfiguration>(context))) {}

std::optional<QSslConfiguration> BundledRootsOverrides::context() const {
  PendingSslContext context = context_;  // a handle on the same state (waiting is not const)
  context.waitForFinished();
  return resultOf(context);
}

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
