#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

// The small HTTP server on the loopback addresses (127.0.0.1 and, where this computer has IPv6, ::1, on
// one port) that the browser is sent back to at the end of a browser sign-in. "/auth/callback" with the
// sign-in's state and a code delivers the code; a callback without a code delivers the failure the
// sign-in server reported. A callback that delivered a code waits for its page until the sign-in knows
// the outcome (answerCode); every other request gets its page (or 404 for other paths) at once. Each
// connection is closed after its answer. Runs on the UI thread.
//
// Any local program can connect, so the server holds at most kMaxConnections connections (more are
// closed at once) and drops a connection that has not sent its request head within the head limit.
class ChatGptCallbackServer : public QObject {
 public:
  // What a callback delivered: the authorization code, or the failure message for the user.
  struct Outcome {
    QString code;
    std::optional<QString> failure;
  };

  // A request head longer than this gets 400 and nothing more of it is read.
  static constexpr qsizetype kMaxHeadBytes = 8192;
  // Connections open at once, answered ones that are still being sent included.
  static constexpr int kMaxConnections = 16;
  // How long a connection may take to send its request head.
  static constexpr std::chrono::milliseconds kDefaultHeadTimeout{10'000};

  // `onOutcome` is called once, for the first callback that carries a code or a failure.
  ChatGptCallbackServer(QString expectedState, std::function<void(Outcome)> onOutcome,
                        std::chrono::milliseconds headTimeout = kDefaultHeadTimeout);
  ~ChatGptCallbackServer() override;

  // Listens on 127.0.0.1 and ::1 at `port`, never on another address; ::1 is left out only where this
  // computer has no IPv6 loopback. Fails with ChatGptAuthException (`portBusy`) when either address
  // cannot be bound, listening on neither then.
  void listen(quint16 port);

  // Answers the callbacks that delivered a code, and every later one: the success page, or with
  // `failure` the failure page showing that text.
  void answerCode(const std::optional<QString>& failure);

  // Stops listening and drops every open connection at once (answered ones finish their page).
  void close();

 private:
  void onNewConnection(QTcpServer& server);
  void onReadyRead(QTcpSocket* socket);
  void serve(QTcpSocket* socket, const QByteArray& head);
  void deliver(Outcome outcome);

  QTcpServer ipv4_;
  QTcpServer ipv6_;
  std::chrono::milliseconds headTimeout_;
  int openConnections_ = 0;
  QHash<QTcpSocket*, QByteArray> pending_;  // connections whose request head is still being read
  QList<QPointer<QTcpSocket>> awaitingCode_;  // callbacks with a code, waiting for the outcome
  std::optional<QByteArray> codePage_;        // the page for them, once the outcome is known
  QString expectedState_;
  std::function<void(Outcome)> onOutcome_;
  bool delivered_ = false;
};
