#pragma once

#include "services/ai/cues/cue_lists.h"
#include "services/ai/cues/exam_cue.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <utility>

// The teacher signals in eleven languages: what a teacher says when something will be on the exam, must
// be memorised, is important or calls for attention, and the patterns that find how many points a
// question is worth. Every segment is matched against the phrases of all languages at once, whatever
// the lecture's language. Built on first use and shared read-only afterwards.
class ExamCueLexicon {
 public:
  using Languages = cue_lists::Languages;

  // Language tag to its cues, in the order zh-Hant, zh-Hans, en, ja, ko, es, fr, de, pt-BR, hi, ar.
  static const Languages& byLanguage();

  // The cues of byLanguage joined in that order (527 cues); the order in which a segment's labels are
  // collected.
  static const QList<ExamCue>& all();

  // Ten score patterns (zh, en, ja, ko, es, fr, de, pt, hi, ar), case-insensitive. Where a pattern has
  // two alternatives each has its own capture group, and one of them takes part in a match.
  static const QList<QRegularExpression>& scorePatterns();
};
