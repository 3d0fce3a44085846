/*
 * Converts the lecture statistics to and from their JSON object. Writing emits every field, while
 * reading accepts absent or null members and sends each count through truncatedNumber, so that
 * fractional or oversized numbers still give a valid qint64. A member of the wrong type ends the
 * reading with an exception, so no partly read statistics are returned.
 */
#include "services/learning/professor_stats.h"

#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"

#include <cmath>
#include <limits>

using nlohmann::ordered_json;

namespace {

// A number member truncated toward zero; absent or null gives 0; another type is a JsonFormatError.
// Numbers beyond the integer range are held at its ends.
qint64 truncatedNumber(const ordered_json& object, const char* key) {
  const ordered_json* value = json_reading::member(object, key);
  if (!value || value->is_null()) return 0;
  // Unsigned first: the reader counts unsigned numbers as integers too, and one above the signed range
  // would wrap to a negative count.
  if (value->is_number_unsigned()) {
    // The largest unsigned value, 18446744073709551615, becomes 9223372036854775807 here.
    const auto unsignedValue = value->get<quint64>();
    return unsignedValue > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                        : qint64(unsignedValue);
  }
  if (value->is_number_integer()) return value->get<qint64>();
  if (value->is_number_float()) {
    // Drops the fraction on both sides of zero: 3.9 gives 3 and -3.9 gives -3.
    const double number = std::trunc(value->get<double>());
    // NaN compares false with both bounds below and would reach the conversion, so it is caught
    // first.
    if (std::isnan(number)) return 0;
    // The bounds lie just inside the qint64 range, which ends near 9.223e18, because converting a
    // double outside that range is undefined behaviour.
    if (number >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (number <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(number);
  }
  throw JsonFormatError(std::string("\"") + key + "\" is " + value->type_name() + ", expected number");
}

}  // namespace

ProfessorStats::ProfessorStats(qint64 lectureCount, qint64 keywordMarks, qint64 repeatMarks, QList<TopTerm> topTerms,
                               QStringList crossLectureTerms)
    : lectureCount_(lectureCount),
      keywordMarks_(keywordMarks),
      repeatMarks_(repeatMarks),
      topTerms_(std::move(topTerms)),
      crossLectureTerms_(std::move(crossLectureTerms)) {}

ordered_json ProfessorStats::toJson() const {
  ordered_json terms = ordered_json::array();
  for (const TopTerm& entry : topTerms_) {
    ordered_json item = ordered_json::object();
    item["term"] = entry.term.toStdString();
    item["count"] = entry.count;
    terms.push_back(std::move(item));
  }
  // ordered_json keeps members in the order they are assigned, so equal statistics give the same
  // text.
  ordered_json json = ordered_json::object();
  json["lectureCount"] = lectureCount_;
  json["keywordMarks"] = keywordMarks_;
  json["repeatMarks"] = repeatMarks_;
  json["topTerms"] = std::move(terms);
  json["crossLectureTerms"] = json_reading::toJson(crossLectureTerms_);
  return json;
}

ProfessorStats ProfessorStats::fromJson(const ordered_json& json) {
  QList<TopTerm> topTerms;
  if (const ordered_json* list = json_reading::optionalArray(json, "topTerms")) {
    for (const ordered_json& item : *list) {
      if (!item.is_object()) throw JsonFormatError(std::string("a top term is ") + item.type_name() + ", expected object");
      TopTerm entry{truncatedNumber(item, "count"), json_reading::optionalString(item, "term")};
      // The entry is read in full before this test, so a "count" of the wrong type throws even
      // when the term is empty.
      if (!entry.term.isEmpty()) topTerms << std::move(entry);
    }
  }
  return ProfessorStats(truncatedNumber(json, "lectureCount"), truncatedNumber(json, "keywordMarks"),
                        truncatedNumber(json, "repeatMarks"), std::move(topTerms),
                        json_reading::stringList(json, "crossLectureTerms"));
}
