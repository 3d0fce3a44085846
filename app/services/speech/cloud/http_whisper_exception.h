#pragma once

#include "core/app_error.h"

#include <QString>

// The Whisper server answered with a status outside 200 to 299. The text form (what()) is the
// `whisperServerError` message of the interface language in effect when it was thrown: the status and
// the whole answer body.
class HttpWhisperException : public AppError {
 public:
  HttpWhisperException(int statusCode, QString body);

  int statusCode() const { return statusCode_; }
  const QString& body() const { return body_; }

 private:
  int statusCode_;
  QString body_;
};
