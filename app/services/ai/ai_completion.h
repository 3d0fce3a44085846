#pragma once

#include <QCoroTask>
#include <QString>

// The two requests the AI tasks send: one prompt to the configured language model, and one picture from
// the image tool of the user's ChatGPT plan. The implementation loads the settings, picks the vendor's
// client, retries and raises every failure with a message ready for the user.
class AiCompletion {
 public:
  virtual ~AiCompletion() = default;

  // The model's reply to `prompt`, never empty; `jsonMode` asks the vendor for a JSON reply.
  virtual QCoro::Task<QString> complete(QString prompt, bool jsonMode = false) = 0;

  // The picture drawn for `prompt`, as Base64 text.
  virtual QCoro::Task<QString> generateImage(QString prompt) = 0;
};
