// Feeds arbitrary bytes as the stored JSON of the records kept in the database and the preferences: the
// signed-in user, the course preview, and the lecturer statistics with their suggestions. A record reads
// or fails with its declared error (JsonFormatError; AiChatException for the preview); nothing else may
// escape, crash or leak. A record read back from its own stored form is the same record.
#include "services/account/account_user.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/course_preview_result.h"
#include "services/ai/json_format_error.h"
#include "services/learning/professor_insight_data.h"
#include "services/learning/professor_stats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using nlohmann::ordered_json;

template <typename Record, typename Error>
void checkRecord(const ordered_json& json) {
  try {
    const Record record = Record::fromJson(json);
    // The stored form is JSON text; it must read back as the same record.
    const ordered_json stored = ordered_json::parse(record.toJson().dump());
    if (!(Record::fromJson(stored) == record)) std::abort();
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const ordered_json json = ordered_json::parse(text, text + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return 0;
  checkRecord<AccountUser, JsonFormatError>(json);
  checkRecord<CoursePreviewResult, AiChatException>(json);
  checkRecord<ProfessorStats, JsonFormatError>(json);
  checkRecord<ProfessorInsightData, JsonFormatError>(json);
  return 0;
}
