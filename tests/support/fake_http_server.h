#pragma once

// A loopback HTTP/1.1 server for tests of outside HTTP peers: it records every request and answers with
// scripted responses (a queue, then a handler), including broken ones: a body shorter than announced,
// a connection that stalls, no answer at all, a connection dropped after the request.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;

namespace test_support {

struct RecordedRequest {
  QByteArray method;
  QByteArray target;                   // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
};

struct ScriptedResponse {
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The Content-Length announced; the body's size when not set.
  std::optional<qint64> contentLength;
  // Transfer-Encoding: chunked instead of a Content-Length.
  bool chunked = false;
  // Neither a length nor chunks: the body ends when the connection closes.
  bool closeDelimited = false;
  // Send only this many bytes of the body (-1: all of it).
  qint64 sendBytes = -1;
  // After the bytes sent, keep the connection open and silent instead of closing it.
  bool stall = false;
  // Read the request and never answer.
  bool noAnswer = false;
  // A chunked body sent as these chunks, one every `chunkDelayMs` after the head (then the
  // end of the body, unless `stall`); `body` and `sendBytes` are not used then.
  QList<QByteArray> chunks;
  int chunkDelayMs = 30;
  // Read the request and drop the connection at once, without an answer.
  bool reset = false;
  // Answer only this long after the request arrived (later requests on the connection wait for it).
  std::chrono::milliseconds delay{0};

  static ScriptedResponse ok(QByteArray body) {
    ScriptedResponse response;
    response.body = std::move(body);
    return response;
  }
  static ScriptedResponse withStatus(int code) {
    ScriptedResponse response;
    response.status = code;
    return response;
  }
  static ScriptedResponse redirect(int code, const QUrl& location) {
    ScriptedResponse response;
    response.status = code;
    response.headers.append({"Location", location.toEncoded()});
    return response;
  }
};

class FakeHttpServer : public QObject {
 public:
  FakeHttpServer();
  ~FakeHttpServer() override;

  // Listens on 127.0.0.1 at a free port; false when it cannot.
  bool listen();
  // Stops taking connections, as a server that went away: a connection to its port is refused until
  // listenAgain(). Connections already open stay as they are.
  void stopListening();
  // Listens again on the port it had (true at once while it still listens); false when it cannot.
  bool listenAgain();
  quint16 port() const;
  QUrl url(const QString& path) const;

  // Answers are taken from the queue first, then from the handler; without either, 404.
  void enqueue(ScriptedResponse response);
  void setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

  const QList<RecordedRequest>& requests() const { return requests_; }
  // Connections the server holds open (a client's close is seen once the event loop has run).
  int openConnections() const { return int(connections_.size()); }

 private:
  struct Connection {
    QByteArray buffer;
    bool busy = false;  // a response is being held back (stall or no answer)
  };

  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const ScriptedResponse& response);
  void respondInChunks(QTcpSocket* socket, const ScriptedResponse& response);

  QTcpServer server_;
  quint16 port_ = 0;  // kept while the server does not listen
  QMap<QTcpSocket*, Connection> connections_;
  QList<RecordedRequest> requests_;
  std::deque<ScriptedResponse> queue_;
  std::function<ScriptedResponse(const RecordedRequest&)> handler_;
};

}  // namespace test_support
