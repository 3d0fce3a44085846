#include "services/speech/cloud/http_whisper_result.h"

#include "core/text_trim.h"
#include "services/ai/json_format_error.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// The value under `key` when the object holds one that is not null.
const Json* valueOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A text under `key`: none when it is missing, a JsonFormatError when it is of another type.
std::optional<QString> optionalText(const Json& object, const char* key) {
  const Json* value = valueOf(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) {
    throw JsonFormatError(std::string("\"") + key + "\" is not a text but " + value->type_name());
  }
  return QString::fromStdString(value->get<std::string>());
}

// Seconds as a number or a numeric text; none when missing or unreadable.
std::optional<double> seconds(const Json& object, const char* key) {
  const Json* value = valueOf(object, key);
  if (value == nullptr) return std::nullopt;
  double result = 0;
  if (value->is_number()) {
    result = value->get<double>();
  } else if (value->is_string()) {
    bool ok = false;
    result = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // "NaN", "inf" or a number too large for a millisecond count cannot be a time in the file.
  constexpr double kLargestMs = 9.0e15;
  if (!std::isfinite(result) || std::fabs(result * 1000.0) > kLargestMs) return std::nullopt;
  return result;
}

qint64 toMs(double secondsValue) { return static_cast<qint64>(std::llround(secondsValue * 1000.0)); }

QList<HttpWhisperSegment> segmentsOf(const Json& object) {
  QList<HttpWhisperSegment> segments;
  const Json* list = valueOf(object, "segments");
  if (list == nullptr || !list->is_array()) return segments;
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    const QString text = trimText(optionalText(element, "text").value_or(QString()));
    if (text.isEmpty()) continue;
    const double start = seconds(element, "start").value_or(0.0);
    const double end = seconds(element, "end").value_or(start);
    segments.append(HttpWhisperSegment{text, toMs(start), toMs(end)});
  }
  return segments;
}

}  // namespace

HttpWhisperResult HttpWhisperResult::parse(const QString& body) {
  const QString trimmed = trimText(body);
  if (trimmed.isEmpty()) return {};
  if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('['))) return {trimmed, {}};

  // Read without exceptions: the reader throws more than its syntax error (a number beyond the range of
  // a double is another kind), and none of its own texts belongs in a failure shown to the user.
  const Json json = Json::parse(trimmed.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw JsonFormatError("the answer begins like JSON but is not valid JSON");
  if (!json.is_object()) return {trimmed, {}};

  std::optional<QString> text = optionalText(json, "text");
  if (!text) text = optionalText(json, "transcription");
  return {trimText(text.value_or(QString())), segmentsOf(json)};
}
