#pragma once

#include "core/app_error.h"

#include <QString>

// A failure of the ChatGPT sign-in, with a message that is ready to be shown as it stands (already in the
// interface language; its text form is the message). `dead` tells that the stored session can no longer
// be refreshed and should be forgotten: only `ChatGptOAuthClient::refresh` sets it, and only when the
// sign-in server refused the refresh token. The message never holds a token, code or verifier.
class ChatGptAuthException : public AppError {
 public:
  explicit ChatGptAuthException(const QString& message, bool dead = false) : AppError(message), dead_(dead) {}

  bool dead() const { return dead_; }
  QString toString() const { return message(); }

 private:
  bool dead_;
};
