#pragma once

#include "core/language/app_language.h"
#include "l10n/app_localizations.h"
#include "services/ai/lecture_summary_result.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// The rules of a lecture's summary card: what it reads aloud and in which language, the labels of its
// read-aloud speeds, the removal of an exam point and the labels of its source chips.
namespace summary_card {

struct ReadAloudSpeed {
  const char* label;
  double rate;
};

// The read-aloud speeds in menu order; the rate is the text-to-speech engine's speech rate.
inline constexpr std::array<ReadAloudSpeed, 4> kSpeeds{{
    {"0.8×", 0.38},
    {"1.0×", 0.48},
    {"1.2×", 0.58},
    {"1.5×", 0.72},
}};

// The rate a new card reads at.
inline constexpr double kInitialRate = 0.48;

// The text read aloud, in the words of `table`: "<intro> <overview>" when the trimmed overview is not
// empty, the key points' intro and each trimmed key point numbered from 1, and "<intro> <keywords>" with
// the keywords joined by ", "; the parts joined with one blank. Empty when the summary has none of them.
QString ttsText(const LectureSummaryResult& summary, const AppLocalizations& table);

// The language of the read-aloud for a summary's output language: its row of the language table, else
// (an empty or unknown tag) Traditional Chinese.
AppLanguage ttsLanguage(const QString& outputTag);

// The locale tag the speech engine takes for a language: its speech locale with "_" as "-" ("zh-TW").
QString speechLocaleTag(const AppLanguage& language);

// The label of the speed whose rate equals `rate` exactly; "1.0×" when none does.
QString speedLabel(double rate);

enum class ExamPointList { ai, manual };

// The summary with the item at `index` of one exam-point list removed, the other list untouched; none
// when the list has no such item.
std::optional<LectureSummaryResult> removeExamPoint(const LectureSummaryResult& summary, ExamPointList list,
                                                    qsizetype index);

// Where a segment of the lecture starts.
struct SegmentStart {
  qint64 id = 0;
  qint64 startMs = 0;
};

// A source chip: its label and, when the segment is among the lecture's, the position a tap seeks to.
struct SourceChip {
  QString label;
  std::optional<qint64> seekMs;

  friend bool operator==(const SourceChip&, const SourceChip&) = default;
};

// The chip of a source segment id: "Source mm:ss" of the segment's start when the lecture has a segment
// with that id, else "Source #<id>" without a seek position.
SourceChip sourceChip(qint64 id, const QList<SegmentStart>& segments, const AppLocalizations& table);

}  // namespace summary_card
