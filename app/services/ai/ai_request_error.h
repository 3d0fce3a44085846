#pragma once

#include <stdexcept>
#include <string>

// A language-model request that got no usable answer: no connection, a broken or oversized reply, a reply
// that is not the JSON it should be. Unlike `AiChatException` these are worth another attempt, so the
// gateway retries them. The text names what went wrong and never holds a key, a token or a body.
class AiRequestError : public std::runtime_error {
 public:
  explicit AiRequestError(const std::string& what) : std::runtime_error(what) {}
};

// A language-model request that ran out of time (no reply head, or the body did not arrive in time).
class AiTimeoutError : public AiRequestError {
 public:
  explicit AiTimeoutError(const std::string& what) : AiRequestError(what) {}
};
