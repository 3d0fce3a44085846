/*
 * Serves scripted HTTP/1.1 answers on the loopback interface and records each complete request.
 * Incoming bytes gather in a buffer per connection, from which whole requests are cut and answered
 * by the queue first, then by the handler, then with 404. A connection marked busy keeps
 * collecting bytes but has no further request parsed, which keeps delayed answers in order and
 * silent connections silent. Everything runs from socket signals and timers, so the thread's event
 * loop must turn for an answer to go out.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace test_support {

namespace {

// A status not listed still gets a usable status line with the placeholder "Status", as happens
// for 405, 409 and 422; clients go by the number.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

FakeHttpServer::FakeHttpServer() {
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

FakeHttpServer::~FakeHttpServer() {
  for (QTcpSocket* socket : connections_.keys()) {
    // Detached before abort(), which reports disconnected: that handler would otherwise change
    // `connections_` and schedule the deletion a second time.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
  }
}

bool FakeHttpServer::listen() {
  // Port 0 lets the system choose a free port. The choice is kept in `port_` so that url() stays
  // the same after stopListening() and listenAgain() can return to it.
  if (!server_.listen(QHostAddress::LocalHost, 0)) return false;
  port_ = server_.serverPort();
  return true;
}

// Only new connections are turned away; those already open go on being served.
void FakeHttpServer::stopListening() { server_.close(); }

bool FakeHttpServer::listenAgain() {
  if (server_.isListening()) return true;
  // A zero port means that listen() has not succeeded yet, so there is no earlier address to
  // return to.
  return port_ != 0 && server_.listen(QHostAddress::LocalHost, port_);
}

quint16 FakeHttpServer::port() const { return port_; }

QUrl FakeHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeHttpServer::enqueue(ScriptedResponse response) { queue_.push_back(std::move(response)); }

void FakeHttpServer::setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler) {
  handler_ = std::move(handler);
}

void FakeHttpServer::onNewConnection() {
  // Drains all pending connections, so one signal may stand for several.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connections_.insert(socket, Connection{});
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      connections_.remove(socket);
      // Deleted later because the socket is still emitting this signal; deleting it here would
      // destroy it in the middle of its own call.
      socket->deleteLater();
    });
  }
}

// Runs for new data and again after a delayed answer. The loop takes several requests that arrived
// together one by one, and an incomplete one stays in the buffer until more data comes.
void FakeHttpServer::onReadyRead(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->buffer += socket->readAll();
  while (!it->busy) {
    const qsizetype headEnd = it->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming
    // removes. Names are lower-cased for lookup, and a repeated header keeps its last value.
    const QList<QByteArray> lines = it->buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 bodyLength = request.header("content-length").toLongLong();
    // The 4 is the blank line that ends the head. With the head ending at 60 and a content length
    // of 10, 74 bytes are needed; until then nothing is removed and the head is parsed again next
    // time. Without the header the length is 0.
    if (it->buffer.size() < headEnd + 4 + bodyLength) return;
    request.body = it->buffer.mid(headEnd + 4, bodyLength);
    it->buffer.remove(0, headEnd + 4 + bodyLength);
    requests_.append(request);

    ScriptedResponse response;
    if (!queue_.empty()) {
      response = std::move(queue_.front());
      queue_.pop_front();
    } else if (handler_) {
      response = handler_(request);
    } else {
      response = ScriptedResponse::withStatus(404);
    }
    if (response.reset) {
      socket->abort();  // also reported as disconnected, which forgets the connection
      // The abort has already removed the map entry, so `it` must not be used again.
      return;
    }
    // Marking the connection busy holds back later requests until this answer is out. The timer
    // belongs to the socket and dies with it, and the response is captured by copy because the
    // local one is gone by then.
    if (response.delay.count() > 0 && !response.noAnswer) {
      it->busy = true;
      QTimer::singleShot(response.delay, socket, [this, socket, response] {
        const auto waiting = connections_.find(socket);
        if (waiting == connections_.end()) return;
        respond(socket, response);
        // Looked up again because writing can end the connection and remove its entry. A stalled
        // answer leaves the connection busy for good.
        const auto answered = connections_.find(socket);
        if (answered == connections_.end() || response.stall) return;
        answered->busy = false;
        onReadyRead(socket);  // requests that arrived meanwhile
      });
      return;
    }
    respond(socket, response);
    // The write may have dropped the connection, which would leave the old iterator dangling.
    it = connections_.find(socket);
    if (it == connections_.end()) return;
    if (response.noAnswer || response.stall) it->busy = true;
  }
}

void FakeHttpServer::respond(QTcpSocket* socket, const ScriptedResponse& response) {
  if (response.noAnswer) return;
  if (!response.chunks.isEmpty()) {
    respondInChunks(socket, response);
    return;
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // Picks how the client learns where the body ends: chunk marks, the close of the connection, or
  // a length. `contentLength` may differ from the real body size to announce more than is sent.
  if (response.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (response.closeDelimited) {
    head += "Connection: close\r\n";
  } else {
    head += "Content-Length: " + QByteArray::number(response.contentLength.value_or(response.body.size())) + "\r\n";
  }
  head += "\r\n";

  const QByteArray sent = response.sendBytes < 0 ? response.body : response.body.left(response.sendBytes);
  QByteArray bytes = head;
  if (response.chunked) {
    // Chunk sizes are hexadecimal, so 26 bytes are announced as "1a". An empty chunk would read as
    // the end mark and is skipped; the end mark itself is sent only when no `sendBytes` limit is
    // set.
    if (!sent.isEmpty()) bytes += QByteArray::number(sent.size(), 16) + "\r\n" + sent + "\r\n";
    if (response.sendBytes < 0) bytes += "0\r\n\r\n";
  } else {
    bytes += sent;
  }
  socket->write(bytes);
  socket->flush();

  // With a body of 100 bytes and `sendBytes` 40, the client is promised 100, gets 40 and then sees
  // the close. A stalled answer returns before that, leaving the client waiting on an open
  // connection.
  const bool truncated = response.sendBytes >= 0 && response.sendBytes < response.body.size();
  const bool announcedMore =
      !response.chunked && !response.closeDelimited && response.contentLength.value_or(response.body.size()) > sent.size();
  if (response.stall) return;
  // The close follows a moment later: a close that arrives together with the data lets Qt's client
  // silently send the request again, which would make the recorded requests depend on timing.
  if (response.closeDelimited || truncated || announcedMore) {
    QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
  }
}

// Sends the head at once and each chunk on its own timer: with a delay of 20 ms and three chunks,
// they go at 20, 40 and 60 ms and the end mark at 80. Chunks must not be empty, since an empty one
// is written exactly like the end mark.
void FakeHttpServer::respondInChunks(QTcpSocket* socket, const ScriptedResponse& response) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Transfer-Encoding: chunked\r\n\r\n";
  socket->write(head);
  socket->flush();
  const QPointer<QTcpSocket> guarded(socket);
  for (qsizetype i = 0; i <= response.chunks.size(); ++i) {
    const bool last = i == response.chunks.size();
    // Without the end mark the client has all the chunks but never sees the body finish.
    if (last && response.stall) break;
    const QByteArray bytes = last ? QByteArray("0\r\n\r\n")
                                  : QByteArray::number(response.chunks[i].size(), 16) + "\r\n" + response.chunks[i] + "\r\n";
    // The bytes are captured by value because `response` need not outlive this call, while the
    // timers fire after it returns.
    QTimer::singleShot(response.chunkDelayMs * static_cast<int>(i + 1), socket, [guarded, bytes] {
      if (!guarded) return;
      guarded->write(bytes);
      guarded->flush();
    });
  }
}

}  // namespace test_support
