#pragma once

// The stored teacher model of a course: the statistics and the language model's study suggestions
// (empty when the model was not asked).

#include "services/learning/professor_stats.h"

#include <QStringList>

#include <nlohmann/json.hpp>

class ProfessorInsightData {
 public:
  ProfessorInsightData() = default;
  ProfessorInsightData(ProfessorStats stats, QStringList suggestions)
      : stats_(std::move(stats)), suggestions_(std::move(suggestions)) {}

  const ProfessorStats& stats() const { return stats_; }
  const QStringList& suggestions() const { return suggestions_; }

  // {"stats": {...}, "suggestions": [...]}
  nlohmann::ordered_json toJson() const;
  // An absent or null "stats" gives the empty statistics, an absent or null "suggestions" none; a member
  // of another type is a JsonFormatError.
  static ProfessorInsightData fromJson(const nlohmann::ordered_json& json);

  bool operator==(const ProfessorInsightData&) const = default;

 private:
  ProfessorStats stats_;
  QStringList suggestions_;
};
