#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

// The small HTTP server on the IPv4 loopback address that the browser is sent back to at the end of a
// browser sign-in. "/auth/callback" with the sign-in's state and a code delivers the code; a callback
// without a code delivers the failure the sign-in server reported. Each request gets a small result page
// (or 404 for other paths) and its connection is closed. Runs on the UI thread.
class ChatGptCallbackServer : public QObject {
 public:
  // What a callback delivered: the authorization code, or the failure message for the user.
  struct Outcome {
    QString code;
    std::optional<QString> failure;
  };

  // A request head longer than this gets 400 and nothing more of it is read.
  static constexpr qsizetype kMaxHeadBytes = 8192;

  // `onOutcome` is called once, for the first callback that carries a code or a failure.
  ChatGptCallbackServer(QString expectedState, std::function<void(Outcome)> onOutcome);
  ~ChatGptCallbackServer() override;

  // Listens on 127.0.0.1 at `port`; fails with ChatGptAuthException (`portBusy`) when it cannot.
  void listen(quint16 port);

  // Stops listening and drops every open connection at once.
  void close();

 private:
  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void serve(QTcpSocket* socket, const QByteArray& head);
  void deliver(Outcome outcome);

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;  // connections whose request head is still being read
  QString expectedState_;
  std::function<void(Outcome)> onOutcome_;
  bool delivered_ = false;
};
