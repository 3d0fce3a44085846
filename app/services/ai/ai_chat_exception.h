#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of a language-model request or of reading its reply, carrying a message that is ready to be
// shown to the user as it stands (already in the interface language). Its text form is the message.
class AiChatException : public std::exception {
 public:
  explicit AiChatException(QString message);

  const QString& message() const { return message_; }
  QString toString() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};
