#pragma once

#include "core/app_error.h"

#include <QString>

// The ChatGPT transcription backend answered with a status outside 200 to 299. The text form (what()) is
// the message of the interface language in effect when it was thrown, chosen by the status:
// `chatgptLoginExpiredGoSettings` (401), `chatgptNoTranscribePlan` (403), `chatgptChunkTooLarge` (413),
// `chatgptRateLimited` (429), else `chatgptTranscribeError` with the status. `detail` is the shortened
// error text of the answer body.
class ChatGptTranscribeException : public AppError {
 public:
  ChatGptTranscribeException(int statusCode, QString detail);

  int statusCode() const { return statusCode_; }
  const QString& detail() const { return detail_; }

 private:
  int statusCode_;
  QString detail_;
};
