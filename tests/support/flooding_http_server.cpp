/*
 * Answers clients over plain POSIX sockets from one background thread. listen() binds the port and
 * starts serve(), which takes one connection at a time through serveConnection(): read the
 * request, send the head, then repeat a block of filler until the budget, the deadline, the stop
 * flag or the client ends it. A second client therefore waits in the listen queue until the first
 * is done. The test's thread follows progress through atomic counters alone.
 */
#include "support/flooding_http_server.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

namespace {

constexpr qint64 kBlockBytes = 256 * 1024;
// A request head or body larger than this is not one of the tests' requests: the connection ends.
constexpr qint64 kMaxRequestBytes = 16 * 1024 * 1024;

// Waits until the socket can be read or written; false after `timeoutMs` or on an error.
bool waitForSocket(int socket, short events, int timeoutMs) {
  pollfd entry{socket, events, 0};
  const int ready = ::poll(&entry, 1, timeoutMs);
  // A hangup or error reported without the requested event counts as not ready.
  return ready > 0 && (entry.revents & events) != 0;
}

// Reads the request head and the body its Content-Length announces; false when the client went away
// or the request does not fit.
bool readRequest(int socket) {
  QByteArray received;
  qint64 headEnd = -1;
  while (headEnd < 0) {
    if (received.size() > kMaxRequestBytes || !waitForSocket(socket, POLLIN, 5000)) return false;
    char buffer[16384];
    const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
    if (count <= 0) return false;
    received.append(buffer, count);
    headEnd = received.indexOf("\r\n\r\n");
  }
  qint64 length = 0;
  for (const QByteArray& line : received.left(headEnd).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    // A value that is not a number converts to 0, so such a request is read as having no body.
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
  }
  if (length > kMaxRequestBytes) return false;
  // The last read may already hold the start of the body: with 300 bytes received and the head
  // ending at 196, 300 - (196 + 4) = 100 body bytes are in.
  qint64 bodyReceived = received.size() - (headEnd + 4);
  while (bodyReceived < length) {
    if (!waitForSocket(socket, POLLIN, 5000)) return false;
    char buffer[16384];
    const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
    if (count <= 0) return false;
    bodyReceived += count;
  }
  return true;
}

// Sends all of `data`; false when the client closed the connection or a send stalled for 5 s.
enum class Sent { all, closed, stalled };
Sent sendAll(int socket, const char* data, qint64 size) {
  while (size > 0) {
    // The 5 s start again for each piece, so a slow client that keeps reading does not count as
    // stalled.
    if (!waitForSocket(socket, POLLOUT, 5000)) return Sent::stalled;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // process; MSG_DONTWAIT makes send take what fits now, so only the poll above waits.
    const ssize_t count = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Sent::closed;
    }
    data += count;
    size -= count;
  }
  return Sent::all;
}

}  // namespace

FloodingHttpServer::FloodingHttpServer(QByteArray head, qint64 bodyBudget, std::chrono::seconds limit)
    : head_(std::move(head) + "\r\n"), budget_(bodyBudget), limit_(limit) {}

FloodingHttpServer::~FloodingHttpServer() {
  stop_ = true;
  // The thread polls and accepts on the listener, so it has to end before the descriptor is
  // closed.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

bool FloodingHttpServer::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  // Port 0 lets the kernel choose; getsockname writes the chosen port back into `address`.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  // Set before the thread starts, since serve() reads it without a lock.
  deadline_ = std::chrono::steady_clock::now() + limit_;
  thread_ = std::thread([this] { serve(); });
  return true;
}

QUrl FloodingHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

bool FloodingHttpServer::waitForEndedConnections(int count) {
  while (ended_.load() < count && std::chrono::steady_clock::now() < deadline_) {
    // Keeps a client living on this thread's event loop running while the server works.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return ended_.load() >= count;
}

void FloodingHttpServer::serve() {
  while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
    // The short wait lets the loop notice the stop flag and the deadline while no client connects.
    if (!waitForSocket(listener_, POLLIN, 50)) continue;
    const int socket = ::accept(listener_, nullptr, nullptr);
    if (socket < 0) continue;
    serveConnection(socket);
    ::close(socket);
    ++ended_;
  }
}

void FloodingHttpServer::serveConnection(int socket) {
  if (!readRequest(socket)) return;
  if (sendAll(socket, head_.constData(), head_.size()) != Sent::all) return;
  const QByteArray block(kBlockBytes, 'x');
  qint64 left = budget_;
  while (left > 0 && !stop_ && std::chrono::steady_clock::now() < deadline_) {
    // A budget of 600 KiB goes out as blocks of 256, 256 and 88 KiB.
    const qint64 size = std::min(left, kBlockBytes);
    const Sent sent = sendAll(socket, block.constData(), size);
    if (sent == Sent::closed) {
      ++closedByClient_;
      return;
    }
    if (sent == Sent::stalled) return;
    // Counted once a block has gone out whole; a block cut off by a close or a stall adds nothing.
    sent_ += size;
    left -= size;
  }
}

}  // namespace test_support
