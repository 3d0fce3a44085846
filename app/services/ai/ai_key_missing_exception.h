#pragma once

#include "core/app_error.h"

#include <QString>

// The stored AI settings do not allow a request: no key, model or base URL, no ChatGPT sign-in, or a
// sign-in that has expired; also a key or base URL that cannot be stored or sent as it is. The message is ready for the user (already in the interface language); screens
// show it with a way to the AI settings. Its text form is the message.
class AiKeyMissingException : public AppError {
 public:
  // With the `aiKeyMissing` message of the interface language in effect.
  AiKeyMissingException();
  explicit AiKeyMissingException(const QString& message) : AppError(message) {}

  QString toString() const { return message(); }
};
