#pragma once

// A loopback HTTP server on a thread of its own that answers every request with one fixed head and a
// body sent as fast as the connection takes it: the server that outruns its client. Bounded in bytes
// (a budget per connection) and in time (each send waits at most a few seconds, the whole server runs
// at most `limit`); a connection ends when its budget is sent, when the client closes it or when a send
// stalls.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

namespace test_support {

class FloodingHttpServer {
 public:
  // `head`: the status line and headers, each ending in CR LF, without the empty line that ends them.
  FloodingHttpServer(QByteArray head, qint64 bodyBudget, std::chrono::seconds limit = std::chrono::seconds(60));
  ~FloodingHttpServer();

  FloodingHttpServer(const FloodingHttpServer&) = delete;
  FloodingHttpServer& operator=(const FloodingHttpServer&) = delete;

  // Listens on 127.0.0.1 at a free port and starts serving; false when it cannot.
  bool listen();
  QUrl url(const QString& path) const;

  // Runs the event loop until `count` connections have ended (or the server's time limit has passed);
  // whether they had.
  bool waitForEndedConnections(int count);

  int endedConnections() const { return ended_.load(); }
  // Connections that ended because the client closed them, before their budget was sent.
  int closedByClient() const { return closedByClient_.load(); }
  // Body bytes sent over all connections.
  qint64 bodyBytesSent() const { return sent_.load(); }

 private:
  void serve();
  void serveConnection(int socket);

  QByteArray head_;
  qint64 budget_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::seconds limit_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  std::atomic<int> closedByClient_{0};
  std::atomic<qint64> sent_{0};
};

}  // namespace test_support
