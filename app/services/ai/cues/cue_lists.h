#pragma once

#include "services/ai/cues/exam_cue.h"

#include <QList>
#include <QString>

#include <array>
#include <initializer_list>
#include <utility>

// What the exam and the assignment lexicons share: building a language's cues from its phrases, and the
// eleven languages in their fixed order.
namespace cue_lists {

using Labels = std::initializer_list<const char16_t*>;

// Language tag to its cues, in the order zh-Hant, zh-Hans, en, ja, ko, es, fr, de, pt-BR, hi, ar.
using Languages = QList<std::pair<QString, QList<ExamCue>>>;

// The functions that build each language's cues, in the order above.
using LanguageBuilders = std::array<QList<ExamCue> (*)(), 11>;

template <typename Make>
QList<ExamCue> cuesOf(Labels labels, Make make) {
  QList<ExamCue> cues;
  cues.reserve(static_cast<qsizetype>(labels.size()));
  for (const char16_t* label : labels) cues.append(make(QString::fromUtf16(label)));
  return cues;
}

// Per-character phrases, for scripts written without spaces.
inline QList<ExamCue> perCharacter(Labels labels) { return cuesOf(labels, &ExamCue::cjk); }

// An Arabic phrase: its words joined by at least one white-space character, no boundaries.
ExamCue arabic(const QString& label);
inline QList<ExamCue> arabicWords(Labels labels) { return cuesOf(labels, &arabic); }

// A cue with its own pattern source.
inline ExamCue given(const char16_t* label, const char16_t* source) {
  return ExamCue::pattern(QString::fromUtf16(label), QString::fromUtf16(source));
}

// Each language's cues under its tag.
Languages byLanguage(const LanguageBuilders& builders);

// The cues of all languages joined in their order.
QList<ExamCue> joined(const Languages& languages);

}  // namespace cue_lists
