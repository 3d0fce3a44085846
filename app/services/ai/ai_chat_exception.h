#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// A failure of a language-model request or of reading its reply, carrying a message that is ready to be
// shown to the user as it stands (already in the interface language). Its text form is the message.
// When the failure is a vendor's answer, the exception also carries that answer's HTTP status, so callers
// can tell a refused sign-in (401) apart without reading the localized text.
class AiChatException : public std::exception {
 public:
  explicit AiChatException(QString message, std::optional<int> httpStatus = std::nullopt);

  const QString& message() const { return message_; }
  QString toString() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

  // The HTTP status of the vendor answer this failure reports; none when no answer is behind it.
  std::optional<int> httpStatus() const { return httpStatus_; }

 private:
  QString message_;
  QByteArray utf8_;
  std::optional<int> httpStatus_;
};
