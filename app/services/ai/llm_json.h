#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The tolerant reader of language-model replies. Models asked for "JSON only" still wrap the answer in
// prose, fenced code blocks or reasoning blocks, leave raw line breaks or unescaped quotation marks in
// strings, or leave a comma before a closing bracket. parseObject finds the JSON in such a reply,
// repairs what it can and decodes it with a strict parser that keeps the key order of objects.
class LlmJson {
 public:
  // Returns the reply's JSON object, or {"items": array} when the reply holds an array. A reply that
  // is a JSON string holding JSON text is decoded once more. Throws AiChatException when no object or
  // array can be read.
  static nlohmann::ordered_json parseObject(const QString& reply);

  // The ready message of that failure, in the interface language (defined in llm_json_message.cpp, apart
  // from the reader, which needs no message table).
  static QString parseFailedMessage();
};
