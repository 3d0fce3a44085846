#pragma once

#include "core/app_error.h"

#include <QByteArray>
#include <QString>

#include <exception>

// A failure of a language-model request or of reading its reply, carrying a message that is ready to be
// shown to the user as it stands (already in the interface language). Its text form is the message.
class AiChatException : public AppError {
 public:
  explicit AiChatException(QString message);

  QString toString() const { return message(); }
};
