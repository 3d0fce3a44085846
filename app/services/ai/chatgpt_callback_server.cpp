#include "services/ai/chatgpt_callback_server.h"

#include "l10n/l10n.h"
#include "services/ai/chatgpt_auth_exception.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

const QString kAppName = QStringLiteral("Tallowin");
constexpr auto kCallbackPath = "/auth/callback";

// The query parameters of a request target, decoded as a browser encodes a form ("+" is a blank); a
// parameter given twice keeps its last value.
QHash<QString, QString> queryOf(const QByteArray& target) {
  QHash<QString, QString> parameters;
  const qsizetype mark = target.indexOf('?');
  if (mark < 0) return parameters;
  for (QByteArray pair : target.mid(mark + 1).split('&')) {
    if (pair.isEmpty()) continue;
    pair.replace('+', ' ');
    const qsizetype equals = pair.indexOf('=');
    const QByteArray name = equals < 0 ? pair : pair.left(equals);
    const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
    parameters.insert(QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value));
  }
  return parameters;
}

QByteArray response(int status, const char* reason, const QList<QPair<QByteArray, QByteArray>>& headers,
                    const QByteArray& body) {
  QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return bytes;
}

// How long an answered connection may take to receive its page before it is dropped.
constexpr int kAnswerDrainMs = 5000;

// Sends the answer and closes the connection once it is written; a failing write only ends it. An
// answered connection no longer belongs to the server: closing the server (which a failure page is
// usually followed by at once) must not cut off the page.
void answer(QTcpSocket* socket, const QByteArray& bytes) {
  QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  socket->setParent(nullptr);
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(kAnswerDrainMs, socket, [socket] {
    socket->abort();
    socket->deleteLater();
  });
  socket->write(bytes);
  socket->flush();
  socket->disconnectFromHost();
}

// The page shown in the browser at the end of a sign-in: the status line, the headers and the body, the
// message escaped as HTML text.
QByteArray resultPage(int status, bool succeeded, const QString& message) {
  const QString heading = succeeded ? l10n::tr().oauthPageSucceeded() : l10n::tr().oauthPageFailed();
  const QByteArray style = QByteArrayLiteral(
                               "html,body{height:100%;margin:0}"
                               "body{display:flex;flex-direction:column;align-items:center;justify-content:center;"
                               "background:#1a1a2e;color:#eee;font-family:system-ui,sans-serif;text-align:center}"
                               "h1{color:") +
                           (succeeded ? "#4ade80" : "#f87171") + "}";
  const QByteArray body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                          kAppName.toHtmlEscaped().toUtf8() + "</title><style>" + style +
                          "</style></head><body><h1>" + heading.toHtmlEscaped().toUtf8() + "</h1><p>" +
                          message.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
  // Nothing on the page may load or run anything; only its own style block, named by its hash, applies.
  const QByteArray styleHash = QCryptographicHash::hash(style, QCryptographicHash::Sha256).toBase64();
  return response(status, status == 200 ? "OK" : "Bad Request",
                  {{"Content-Type", "text/html; charset=utf-8"},
                   {"Content-Security-Policy", "default-src 'none'; style-src 'sha256-" + styleHash + "'"},
                   {"Cache-Control", "no-store"}},
                  body);
}

}  // namespace

ChatGptCallbackServer::ChatGptCallbackServer(QString expectedState, std::function<void(Outcome)> onOutcome,
                                             std::chrono::milliseconds headTimeout)
    : headTimeout_(headTimeout), expectedState_(std::move(expectedState)), onOutcome_(std::move(onOutcome)) {
  for (QTcpServer* server : {&ipv4_, &ipv6_}) {
    QObject::connect(server, &QTcpServer::newConnection, this, [this, server] { onNewConnection(*server); });
  }
}

ChatGptCallbackServer::~ChatGptCallbackServer() { close(); }

void ChatGptCallbackServer::listen(quint16 port) {
  if (!ipv4_.listen(QHostAddress::LocalHost, port)) {
    throw ChatGptAuthException(l10n::tr().portBusy(QString::number(port), ipv4_.errorString()));
  }
  // A browser may resolve "localhost" to ::1 first, so the same port is taken there as well. Only a
  // computer without IPv6 (no such address family, or no ::1) leaves it out; anything else on ::1,
  // another program's listener above all, fails the whole.
  if (!ipv6_.listen(QHostAddress::LocalHostIPv6, ipv4_.serverPort())) {
    const QAbstractSocket::SocketError error = ipv6_.serverError();
    if (error == QAbstractSocket::UnsupportedSocketOperationError ||
        error == QAbstractSocket::SocketAddressNotAvailableError) {
      return;
    }
    const QString reason = ipv6_.errorString();
    ipv4_.close();
    throw ChatGptAuthException(l10n::tr().portBusy(QString::number(port), reason));
  }
}

void ChatGptCallbackServer::answerCode(const std::optional<QString>& failure) {
  if (!codePage_) {
    codePage_ = failure ? resultPage(400, false, *failure)
                        : resultPage(200, true, l10n::tr().oauthSignInDonePage(kAppName));
  }
  for (const QPointer<QTcpSocket>& socket : std::exchange(awaitingCode_, {})) {
    if (socket) answer(socket, *codePage_);
  }
}

void ChatGptCallbackServer::close() {
  ipv4_.close();
  ipv6_.close();
  const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>();
  for (QTcpSocket* socket : sockets) {
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
  pending_.clear();
  awaitingCode_.clear();
}

void ChatGptCallbackServer::onNewConnection(QTcpServer& server) {
  while (QTcpSocket* socket = server.nextPendingConnection()) {
    if (openConnections_ >= kMaxConnections) {
      // Closed at once rather than left waiting: nothing past the limit holds a descriptor.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++openConnections_;
    // Counted until the socket is gone, also while an answered one still sends its page.
    QObject::connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
    socket->setParent(this);
    // Qt stops reading from the connection while this much is unread, whatever the peer sends.
    socket->setReadBufferSize(kMaxHeadBytes);
    pending_.insert(socket, QByteArray());
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      pending_.remove(socket);
      socket->deleteLater();
    });
    QTimer::singleShot(headTimeout_, this, [this, guarded = QPointer<QTcpSocket>(socket)] {
      if (!guarded || !pending_.remove(guarded)) return;
      guarded->abort();
      guarded->deleteLater();
    });
  }
}

void ChatGptCallbackServer::onReadyRead(QTcpSocket* socket) {
  auto it = pending_.find(socket);
  if (it == pending_.end()) return;
  // Never more than one byte past the limit is held, whatever the peer sends.
  it->append(socket->read(kMaxHeadBytes + 1 - it->size()));
  const qsizetype end = it->indexOf("\r\n\r\n");
  if (end >= 0 && end + 4 <= kMaxHeadBytes) {
    const QByteArray head = it->left(end);
    pending_.erase(it);
    serve(socket, head);
  } else if (it->size() > kMaxHeadBytes || (end >= 0 && end + 4 > kMaxHeadBytes)) {
    pending_.erase(it);
    answer(socket, response(400, "Bad Request", {}, QByteArray()));
  }
}

void ChatGptCallbackServer::serve(QTcpSocket* socket, const QByteArray& head) {
  const QByteArray requestLine = head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
  const QByteArray target = requestLine.split(' ').value(1);
  const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
  if (path != kCallbackPath) {
    answer(socket, response(404, "Not Found", {}, QByteArray()));
    return;
  }
  const QHash<QString, QString> query = queryOf(target);
  const QString state = query.value(QStringLiteral("state"));
  if (state != expectedState_) {
    answer(socket, resultPage(400, false, l10n::tr().oauthStateMismatch()));
    return;
  }
  const QString code = query.value(QStringLiteral("code"));
  if (code.isEmpty()) {
    QString message = query.value(QStringLiteral("error_description"));
    if (message.isEmpty()) message = query.value(QStringLiteral("error"));
    if (message.isEmpty()) message = l10n::tr().oauthMissingCode();
    answer(socket, resultPage(400, false, message));
    deliver(Outcome{QString(), message});
    return;
  }
  // The page must tell whether the sign-in worked, which only the redeemed code shows: the browser waits
  // for it (the redemption has its own time limit).
  if (codePage_) {
    answer(socket, *codePage_);
    return;
  }
  QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  awaitingCode_.append(socket);
  deliver(Outcome{code, std::nullopt});
}

void ChatGptCallbackServer::deliver(Outcome outcome) {
  if (delivered_) return;
  delivered_ = true;
  if (onOutcome_) onOutcome_(std::move(outcome));
}
