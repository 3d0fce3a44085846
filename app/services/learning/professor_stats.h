#pragma once

// What a lecturer stresses and repeats across the lectures of a course, and its stored JSON form.

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

class ProfessorStats {
 public:
  // A term and the number of transcript segments it occurs in.
  struct TopTerm {
    qint64 count = 0;
    QString term;
    bool operator==(const TopTerm&) const = default;
  };

  // The empty statistics: no lectures, no marks, no terms.
  ProfessorStats() = default;
  ProfessorStats(qint64 lectureCount, qint64 keywordMarks, qint64 repeatMarks, QList<TopTerm> topTerms,
                 QStringList crossLectureTerms);

  qint64 lectureCount() const { return lectureCount_; }
  qint64 keywordMarks() const { return keywordMarks_; }
  qint64 repeatMarks() const { return repeatMarks_; }
  const QList<TopTerm>& topTerms() const { return topTerms_; }
  const QStringList& crossLectureTerms() const { return crossLectureTerms_; }

  // {"lectureCount", "keywordMarks", "repeatMarks", "topTerms": [{"term", "count"}], "crossLectureTerms"}
  nlohmann::ordered_json toJson() const;
  // Reads the object back: numbers are truncated to integers, missing or null members give zeros and
  // empty lists, top terms with an empty term are dropped. A member of another type is a
  // JsonFormatError.
  static ProfessorStats fromJson(const nlohmann::ordered_json& json);

  bool operator==(const ProfessorStats&) const = default;

 private:
  qint64 lectureCount_ = 0;
  qint64 keywordMarks_ = 0;
  qint64 repeatMarks_ = 0;
  QList<TopTerm> topTerms_;
  QStringList crossLectureTerms_;
};
