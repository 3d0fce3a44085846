/*
 * Converts the teacher model to and from the JSON object it is stored as, leaving the inner
 * statistics to ProfessorStats and the suggestion list to the json_reading helpers.
 */
#include "services/learning/professor_insight_data.h"

#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"

using nlohmann::ordered_json;

ordered_json ProfessorInsightData::toJson() const {
  ordered_json json = ordered_json::object();
  json["stats"] = stats_.toJson();
  json["suggestions"] = json_reading::toJson(suggestions_);
  return json;
}

ProfessorInsightData ProfessorInsightData::fromJson(const ordered_json& json) {
  ProfessorStats stats;
  const ordered_json* statsJson = json_reading::member(json, "stats");
  if (statsJson && !statsJson->is_null()) {
    // Checked here so that the error names "stats" itself rather than one of its members.
    if (!statsJson->is_object()) {
      throw JsonFormatError(std::string("\"stats\" is ") + statsJson->type_name() + ", expected object");
    }
    stats = ProfessorStats::fromJson(*statsJson);
  }
  return ProfessorInsightData(std::move(stats), json_reading::stringList(json, "suggestions"));
}
