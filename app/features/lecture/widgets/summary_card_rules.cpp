/*
 * Works out what a lecture's summary card says and shows, as free functions that keep no state and
 * return new values. For reading aloud, ttsText supplies the words, ttsLanguage picks a language
 * row and speechLocaleTag turns that row into the engine's tag. removeExamPoint leaves its input
 * as it is, so the removal takes effect only once the caller uses the returned summary.
 */
#include "features/lecture/widgets/summary_card_rules.h"

#include "core/language/app_languages.h"
#include "core/language/language_utils.h"
#include "core/text_trim.h"

#include <QStringList>

namespace summary_card {

QString ttsText(const LectureSummaryResult& summary, const AppLocalizations& table) {
  QStringList parts;
  const QString overview = trimText(summary.overview());
  if (!overview.isEmpty()) parts << table.ttsSummaryIntro() + QLatin1Char(' ') + overview;
  if (!summary.keyPoints().isEmpty()) {
    parts << table.ttsKeyPointsIntro();
    int number = 0;
    // A point that is blank after trimming still takes its number.
    for (const QString& point : summary.keyPoints()) parts << table.ttsPoint(++number, trimText(point));
  }
  if (!summary.keywords().isEmpty()) {
    parts << table.ttsKeywordsIntro() + QLatin1Char(' ') + summary.keywords().join(QStringLiteral(", "));
  }
  return parts.join(QLatin1Char(' '));
}

AppLanguage ttsLanguage(const QString& outputTag) {
  if (const std::optional<AppLanguage> row = AppLanguages::byTag(outputTag)) return *row;
  // Dereferenced without a check, so the language table must keep its zh-Hant row.
  return *AppLanguages::byTag(QStringLiteral("zh-Hant"));
}

QString speechLocaleTag(const AppLanguage& language) {
  QString tag = language.speechLocale;
  return tag.replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString speedLabel(double rate) {
  for (const ReadAloudSpeed& speed : kSpeeds) {
    // Exact comparison suits rates taken from kSpeeds itself: 0.58 gives "1.2×", while a computed
    // 0.5801 falls through to "1.0×".
    if (speed.rate == rate) return QString::fromUtf8(speed.label);
  }
  return QStringLiteral("1.0×");
}

std::optional<LectureSummaryResult> removeExamPoint(const LectureSummaryResult& summary, ExamPointList list,
                                                    qsizetype index) {
  QStringList points = list == ExamPointList::ai ? summary.examPoints() : summary.manualExamPoints();
  // Checked before removeAt, so an index from an outdated list yields no summary.
  if (index < 0 || index >= points.size()) return std::nullopt;
  points.removeAt(index);
  LectureSummaryResult::Changes changes;
  if (list == ExamPointList::ai) {
    changes.examPoints = points;
  } else {
    changes.manualExamPoints = points;
  }
  return summary.copyWith(changes);
}

SourceChip sourceChip(qint64 id, const QList<SegmentStart>& segments, const AppLocalizations& table) {
  for (const SegmentStart& segment : segments) {
    // The first match wins if an id occurs twice.
    if (segment.id == id) {
      return SourceChip{.label = table.sourceAt(LanguageUtils::formatTimestamp(segment.startMs)),
                        .seekMs = segment.startMs};
    }
  }
  return SourceChip{.label = table.sourceId(QString::number(id)), .seekMs = std::nullopt};
}

}  // namespace summary_card
