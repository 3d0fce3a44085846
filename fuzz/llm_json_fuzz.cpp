// Feeds arbitrary bytes to the tolerant JSON reader as a model reply. A reply either yields a JSON
// object or fails with AiChatException; nothing else may escape, crash or leak. An object that reads as
// a lecture summary must read back equal from its own stored JSON.
#include "services/ai/ai_chat_exception.h"
#include "services/ai/json_format_error.h"
#include "services/ai/lecture_summary_result.h"
#include "services/ai/llm_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The message tables are not part of this build; the failure's text does not matter here.
QString LlmJson::parseFailedMessage() {
  return QStringLiteral("parse failed");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  nlohmann::ordered_json object;
  try {
    object = LlmJson::parseObject(reply);
  } catch (const AiChatException&) {
    return 0;
  }
  if (!object.is_object()) std::abort();
  try {
    const LectureSummaryResult summary = LectureSummaryResult::fromJson(object);
    if (LectureSummaryResult::fromJson(summary.toJson()) != summary) std::abort();
    // The stored form is JSON text; it must decode to the same object.
    const std::string stored = summary.toJson().dump();
    if (nlohmann::ordered_json::parse(stored) != summary.toJson()) std::abort();
  } catch (const JsonFormatError&) {
  }
  return 0;
}
