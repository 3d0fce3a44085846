/*
 * Turns the JSON of a lecture summary into a value object and back. Reading goes through fromJson,
 * which collects the fields by key and passes them to limited, where one Limits object shortens
 * texts and lists and gathers the notes for a single log line. toJson writes the same keys that
 * fromJson reads, leaving out optional ones that hold nothing. The limits act on reading alone:
 * toJson and copyWith take the fields as they are.
 */
#include "services/ai/lecture_summary_result.h"

#include "core/log_categories.h"
#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>

using nlohmann::ordered_json;

namespace {

// A JSON number truncated towards zero, held to the 64-bit range.
qint64 truncatedInteger(const ordered_json& number) {
  // Unsigned comes first because nlohmann's is_number_integer is true for unsigned numbers as
  // well, and reading one above the signed maximum as qint64 would wrap to a negative id.
  if (number.is_number_unsigned()) {
    const auto value = number.get<std::uint64_t>();
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return value > max ? std::numeric_limits<qint64>::max() : static_cast<qint64>(value);
  }
  if (number.is_number_integer()) return number.get<qint64>();
  const double value = std::trunc(number.get<double>());
  // NaN fails both comparisons below, and casting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  // As a double this constant rounds up to 2^63, the first value that no longer fits, so the
  // comparison has to be >= and not >.
  if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(value);
}

// Cuts what a summary read holds to the limits, and counts the cuts for one line in the log.
class Limits {
 public:
  // The text cut to `max` units (one fewer when the last would be the first half of a surrogate pair).
  QString text(QString value, qsizetype max, const char* key) {
    if (value.size() <= max) return value;
    ++cutTexts_[key];
    // The size check above guarantees that max - 1 is a valid index, provided max is at least 1.
    // With max 2000 and a surrogate pair at units 1999 and 2000, the text is cut to 1999 units.
    value.truncate(value.at(max - 1).isHighSurrogate() ? max - 1 : max);
    return value;
  }

  // Works on string lists as well as on the task and id lists; a list of exactly kMaxListEntries
  // entries passes untouched.
  template <typename List>
  void list(List& values, const char* key) {
    if (values.size() <= LectureSummaryResult::kMaxListEntries) return;
    notes_ << QStringLiteral("\"%1\" from %2 to %3 entries")
                  .arg(QLatin1String(key))
                  .arg(values.size())
                  .arg(LectureSummaryResult::kMaxListEntries);
    values.resize(LectureSummaryResult::kMaxListEntries);
  }

  QStringList texts(QStringList values, const char* key) {
    // Surplus entries go first, so the count of shortened texts covers just the entries that are
    // kept.
    list(values, key);
    for (QString& value : values) value = text(std::move(value), LectureSummaryResult::kMaxTextLength, key);
    return values;
  }

  // Call it once, after the last cut. The line names keys and counts but never the summary's own
  // text, and nothing is logged when nothing was cut.
  void log() const {
    QStringList notes = notes_;
    for (const auto& [key, count] : cutTexts_) notes << QStringLiteral("%1 text(s) of \"%2\" shortened").arg(count).arg(QLatin1String(key));
    if (notes.isEmpty()) return;
    qCWarning(lcAiSummary).noquote() << "[ai-summary] a summary above the limits was cut:" << notes.join(QStringLiteral("; "));
  }

 private:
  QStringList notes_;
  std::map<std::string, int> cutTexts_;
};

}  // namespace

LectureSummaryResult LectureSummaryResult::fromJson(const ordered_json& object) {
  if (!object.is_object()) throw JsonFormatError("a lecture summary must be a JSON object");
  Fields f;
  f.overview = json_reading::optionalString(object, "overview");
  f.keyPoints = json_reading::stringList(object, "key_points");
  f.keywords = json_reading::stringList(object, "keywords");
  f.examPoints = json_reading::stringList(object, "exam_points");
  f.manualExamPoints = json_reading::stringList(object, "manual_exam_points");
  f.counterArguments = json_reading::stringList(object, "counter_arguments");
  f.furtherReading = json_reading::stringList(object, "further_reading");
  if (const ordered_json* tasks = json_reading::member(object, "task_assignments")) {
    // Set even for an empty list, which keeps "no tasks were assigned" apart from "tasks are not
    // known".
    f.hasTaskAssignments = true;
    f.taskAssignments = TaskAssignment::parseList(*tasks);
  }
  if (const ordered_json* ids = json_reading::optionalArray(object, "source_segment_ids")) {
    for (const ordered_json& id : *ids) {
      // Fractions are accepted and lose their decimals, so 3.9 becomes 3, while one string such as
      // "12" rejects the whole summary.
      if (!id.is_number()) {
        throw JsonFormatError(std::string("\"source_segment_ids\" holds ") + id.type_name() +
                              ", expected numbers");
      }
      f.sourceSegmentIds.append(truncatedInteger(id));
    }
  }
  if (const ordered_json* diagram = json_reading::member(object, "diagram")) {
    f.diagram = LectureDiagram::tryParse(*diagram);
  }
  f.diagramImageBase64 = json_reading::optionalString(object, "diagram_image_b64");
  f.outputLang = json_reading::optionalString(object, "output_lang");
  return LectureSummaryResult(limited(std::move(f)));
}

// Takes the fields by value and hands them back changed; the known-tasks flag and the picture pass
// through untouched.
LectureSummaryResult::Fields LectureSummaryResult::limited(Fields f) {
  Limits limits;
  f.overview = limits.text(std::move(f.overview), kMaxOverviewLength, "overview");
  f.keyPoints = limits.texts(std::move(f.keyPoints), "key_points");
  f.keywords = limits.texts(std::move(f.keywords), "keywords");
  f.examPoints = limits.texts(std::move(f.examPoints), "exam_points");
  f.manualExamPoints = limits.texts(std::move(f.manualExamPoints), "manual_exam_points");
  f.counterArguments = limits.texts(std::move(f.counterArguments), "counter_arguments");
  f.furtherReading = limits.texts(std::move(f.furtherReading), "further_reading");
  limits.list(f.taskAssignments, "task_assignments");
  // Runs after the list itself was cut, so surplus tasks are not rebuilt. The three texts share
  // one key, and a task with three long fields therefore counts as three cuts.
  for (TaskAssignment& task : f.taskAssignments) {
    task = TaskAssignment(limits.text(task.assignee(), kMaxTextLength, "task_assignments"),
                          limits.text(task.task(), kMaxTextLength, "task_assignments"),
                          limits.text(task.due(), kMaxTextLength, "task_assignments"));
  }
  limits.list(f.sourceSegmentIds, "source_segment_ids");
  // The diagram is rebuilt from its title and nodes, all counted under the key "diagram"; a
  // summary without one stays without one.
  if (f.diagram) {
    QList<LectureDiagramNode> nodes;
    for (const LectureDiagramNode& node : f.diagram->nodes()) {
      nodes.append(LectureDiagramNode(limits.text(node.title(), kMaxTextLength, "diagram"),
                                      limits.texts(node.points(), "diagram")));
    }
    f.diagram = LectureDiagram(limits.text(f.diagram->title(), kMaxTextLength, "diagram"), std::move(nodes));
  }
  f.outputLang = limits.text(std::move(f.outputLang), kMaxTextLength, "output_lang");
  limits.log();
  return f;
}

ordered_json LectureSummaryResult::toJson() const {
  // ordered_json keeps insertion order, so the order of the assignments below is the order of the
  // stored keys.
  ordered_json object = ordered_json::object();
  object["overview"] = f_.overview.toStdString();
  object["key_points"] = json_reading::toJson(f_.keyPoints);
  object["keywords"] = json_reading::toJson(f_.keywords);
  object["exam_points"] = json_reading::toJson(f_.examPoints);
  object["manual_exam_points"] = json_reading::toJson(f_.manualExamPoints);
  object["counter_arguments"] = json_reading::toJson(f_.counterArguments);
  object["further_reading"] = json_reading::toJson(f_.furtherReading);
  // A known but empty list is still written, as an empty array, so that reading it back sets
  // hasTaskAssignments again.
  if (f_.hasTaskAssignments) {
    ordered_json tasks = ordered_json::array();
    for (const TaskAssignment& task : f_.taskAssignments) tasks.push_back(task.toJson());
    object["task_assignments"] = std::move(tasks);
  }
  ordered_json ids = ordered_json::array();
  for (qint64 id : f_.sourceSegmentIds) ids.push_back(id);
  object["source_segment_ids"] = std::move(ids);
  if (f_.diagram) object["diagram"] = f_.diagram->toJson();
  if (!f_.diagramImageBase64.isEmpty()) {
    object["diagram_image_b64"] = f_.diagramImageBase64.toStdString();
  }
  if (!f_.outputLang.isEmpty()) object["output_lang"] = f_.outputLang.toStdString();
  return object;
}

// An absent change means "keep", so a diagram can be replaced here but not removed. The picture
// can be cleared by passing an empty string, after which toJson leaves its key out.
LectureSummaryResult LectureSummaryResult::copyWith(const Changes& changes) const {
  Fields f = f_;
  if (changes.diagram) f.diagram = changes.diagram;
  if (changes.diagramImageBase64) f.diagramImageBase64 = *changes.diagramImageBase64;
  if (changes.examPoints) f.examPoints = *changes.examPoints;
  if (changes.manualExamPoints) f.manualExamPoints = *changes.manualExamPoints;
  if (changes.outputLang) f.outputLang = *changes.outputLang;
  return LectureSummaryResult(std::move(f));
}
