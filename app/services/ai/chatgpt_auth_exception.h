#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of the ChatGPT sign-in, with a message that is ready to be shown as it stands (already in the
// interface language; its text form is the message). `dead` tells that the stored session can no longer
// be refreshed and should be forgotten: only `ChatGptOAuthClient::refresh` sets it, and only when the
// sign-in server refused the refresh token. The message never holds a token, code or verifier.
class ChatGptAuthException : public std::exception {
 public:
  explicit ChatGptAuthException(QString message, bool dead = false);

  const QString& message() const { return message_; }
  bool dead() const { return dead_; }
  QString toString() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
  bool dead_;
};
