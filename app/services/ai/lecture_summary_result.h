#pragma once

#include "services/ai/lecture_diagram.h"
#include "services/ai/task_assignment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The AI summary of one lecture, as the summary task returns it and as it is stored (the JSON of toJson
// is the stored form). It also carries the lecture's diagram and the tasks the lecturer assigned.
class LectureSummaryResult {
 public:
  // What a summary holds at most, far above what the summary task asks for (an overview of two or three
  // sentences, up to ten entries per list): every list keeps its first kMaxListEntries entries, the
  // overview its first kMaxOverviewLength UTF-16 units, and every other text (a list entry, a task's
  // fields, the diagram's texts) its first kMaxTextLength. A model reply may be up to 32 MiB, and the
  // lecture page lays out what the summary holds each time it opens. The diagram's picture is kept
  // whole or not shown: its decoder refuses a picture above its own limit.
  static constexpr qsizetype kMaxListEntries = 100;
  static constexpr qsizetype kMaxOverviewLength = 10'000;
  static constexpr qsizetype kMaxTextLength = 2'000;

  struct Fields {
    QString overview;
    QStringList keyPoints;
    QStringList keywords;
    QStringList examPoints;
    QStringList manualExamPoints;
    QStringList counterArguments;
    QStringList furtherReading;
    QList<TaskAssignment> taskAssignments;
    // True when the task list is known: the result came from the summary task, or the stored JSON had
    // "task_assignments". Summaries stored before tasks were extracted have it false.
    bool hasTaskAssignments = false;
    QList<qint64> sourceSegmentIds;
    std::optional<LectureDiagram> diagram;
    QString diagramImageBase64;
    QString outputLang;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // The values copyWith may replace; a value left out keeps the old one.
  struct Changes {
    std::optional<LectureDiagram> diagram;
    std::optional<QString> diagramImageBase64;
    std::optional<QStringList> examPoints;
    std::optional<QStringList> manualExamPoints;
    std::optional<QString> outputLang;
  };

  LectureSummaryResult() = default;
  explicit LectureSummaryResult(Fields fields) : f_(std::move(fields)) {}

  // Reads a stored summary or a model reply. Missing keys (and null values) give empty values; a value
  // of another JSON type than its field's, or a list element of the wrong type, throws JsonFormatError,
  // so a malformed stored summary reads as no summary at all. Lists and texts beyond the limits above
  // are cut to them (a text never inside a surrogate pair), and what was cut is noted in the log.
  static LectureSummaryResult fromJson(const nlohmann::ordered_json& object);

  // The stored JSON, keys always in the same order. "task_assignments" only when hasTaskAssignments,
  // "diagram", "diagram_image_b64" and "output_lang" only when present.
  nlohmann::ordered_json toJson() const;

  LectureSummaryResult copyWith(const Changes& changes) const;

  const QString& overview() const { return f_.overview; }
  const QStringList& keyPoints() const { return f_.keyPoints; }
  const QStringList& keywords() const { return f_.keywords; }
  const QStringList& examPoints() const { return f_.examPoints; }
  const QStringList& manualExamPoints() const { return f_.manualExamPoints; }
  const QStringList& counterArguments() const { return f_.counterArguments; }
  const QStringList& furtherReading() const { return f_.furtherReading; }
  const QList<TaskAssignment>& taskAssignments() const { return f_.taskAssignments; }
  bool hasTaskAssignments() const { return f_.hasTaskAssignments; }
  const QList<qint64>& sourceSegmentIds() const { return f_.sourceSegmentIds; }
  const std::optional<LectureDiagram>& diagram() const { return f_.diagram; }
  const QString& diagramImageBase64() const { return f_.diagramImageBase64; }
  const QString& outputLang() const { return f_.outputLang; }

  // A diagram or its picture is present.
  bool hasDiagram() const { return !f_.diagramImageBase64.isEmpty() || f_.diagram.has_value(); }

  friend bool operator==(const LectureSummaryResult&, const LectureSummaryResult&) = default;

 private:
  // The fields cut to the limits, the cuts logged.
  static Fields limited(Fields fields);

  Fields f_;
};
