#pragma once

#include "services/ai/cues/cue_lists.h"
#include "services/ai/cues/exam_cue.h"

#include <QList>
#include <QString>

#include <utility>

// The assignment cues in eleven languages: homework, reports, projects, submissions, deadlines, group
// work and work handed to a named person. Structured as the exam lexicon and used the same way.
class TaskCueLexicon {
 public:
  using Languages = cue_lists::Languages;

  // Language tag to its cues, in the order zh-Hant, zh-Hans, en, ja, ko, es, fr, de, pt-BR, hi, ar.
  static const Languages& byLanguage();

  // The cues of byLanguage joined in that order (638 cues).
  static const QList<ExamCue>& all();
};
