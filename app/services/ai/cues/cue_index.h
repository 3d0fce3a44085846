#pragma once

#include "services/ai/cues/exam_cue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// Tells which cues of a lexicon can match a text at all, so that a segment is tried against a handful
// of patterns instead of the whole lexicon. A cue can match only where every character its pattern
// requires occurs; the required characters are the literals at the top level of the pattern that are not
// optional (for "(?<![\p{L}])on\s+the\s+exam" the letters of "onthexam"). Characters are compared after
// Unicode simple case folding, as the case-insensitive patterns compare them.
class CueIndex {
 public:
  explicit CueIndex(const QList<ExamCue>& cues);

  // Positions (ascending, into the list given at construction) of the cues that can match `text`.
  std::vector<int> candidates(const QString& text) const;

  // The required characters of an ECMAScript pattern source, case-folded, in pattern order; empty when
  // the pattern requires no single character (an alternation at the top level, classes only, ...).
  static std::vector<char16_t> requiredCharacters(const QString& source);

 private:
  std::vector<std::vector<char16_t>> required_;  // per cue, sorted and unique
  QHash<char16_t, std::vector<int>> byFirstRequired_;
  std::vector<int> unindexed_;  // cues without a required character: always candidates
};
