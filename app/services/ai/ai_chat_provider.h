#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The arguments of one prompt sent to one vendor. Members are in alphabetical order, so callers name
// them with designated initializers: `provider.complete({.apiKey = key, .model = model, .prompt = text})`.
struct AiChatRequest {
  std::optional<QString> accountId;  // ChatGPT account id; read only by the ChatGPT plan's client
  QString apiKey;                    // the vendor key or access token, possibly empty
  std::optional<QString> baseUrl;    // OpenAI-compatible base URL; read only by the OpenAI client
  bool jsonMode = false;             // ask for a JSON reply
  QString model;
  QString prompt;  // the whole prompt, sent as one user message
};

// One vendor's client: one prompt in, one reply text out, one HTTP request (no retries of its own).
//
// `complete` returns the reply text as the vendor sent it, never empty. A vendor's answer that is not a
// success, or a success without text, is `AiChatException` with a message ready for the user (and the
// answer's status). Anything else (no connection, a time-out, a reply that cannot be read) is raised as
// `AiRequestError` or another plain error, which the gateway retries.
class AiChatProvider {
 public:
  virtual ~AiChatProvider() = default;
  virtual QCoro::Task<QString> complete(AiChatRequest request) = 0;
};
