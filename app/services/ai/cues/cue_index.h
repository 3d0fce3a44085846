#pragma once

#include "services/ai/cues/exam_cue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Tells which cues of a lexicon can match a text at all, so that a segment is tried against a handful
// of patterns instead of the whole lexicon. A cue can match only where every character its pattern
// requires occurs, and every pair of required characters that the pattern puts side by side; the
// required characters are the literals at the top level of the pattern that are not optional (for
// "(?<![\p{L}])on\s+the\s+exam" the letters of "onthexam", and the pairs "on", "th", "he", "ex", "xa",
// "am"). Characters are compared after Unicode simple case folding, as the case-insensitive patterns
// compare them.
class CueIndex {
 public:
  explicit CueIndex(const QList<ExamCue>& cues);

  // Positions (ascending, into the list given at construction) of the cues that can match `text`.
  std::vector<int> candidates(const QString& text) const;

  // The distinct labels of the cues that match `text`, in list order. `cues` is the list given at
  // construction.
  QStringList labelsIn(const QList<ExamCue>& cues, const QString& text) const;

  // The required characters of an ECMAScript pattern source, case-folded, in pattern order; empty when
  // the pattern requires no single character (an alternation at the top level, classes only, ...).
  static std::vector<char16_t> requiredCharacters(const QString& source);

  // The required pairs of adjacent characters, case-folded, in pattern order.
  static std::vector<QString> requiredPairs(const QString& source);

 private:
  struct Requirements {
    std::vector<char16_t> characters;  // sorted and unique
    std::vector<quint32> pairs;        // first << 16 | second, sorted and unique
  };

  // Literals and adjacent literal pairs of a pattern source, in pattern order.
  static void analyse(const QString& source, std::vector<char16_t>* characters, std::vector<quint32>* pairs);

  std::vector<Requirements> required_;
  QHash<char16_t, std::vector<int>> byFirstRequired_;
  std::vector<int> unindexed_;  // cues without a required character: always candidates
};
