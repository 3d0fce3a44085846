/*
 * Pure functions that combine summaries and choose the quiz note: they read and write no storage,
 * so the caller loads the stored summary first and stores the result afterwards.
 */
#include "features/lecture/presentation/lecture_summary_rules.h"

#include "l10n/l10n.h"

namespace lecture_summary {

LectureSummaryResult mergeSummary(const std::optional<LectureSummaryResult>& stored, const LectureSummaryResult& fresh,
                                  const QString& outputTag) {
  LectureSummaryResult::Changes changes;
  changes.outputLang = outputTag;
  if (stored) {
    changes.manualExamPoints = stored->manualExamPoints();
    changes.diagramImageBase64 = stored->diagramImageBase64();
    changes.diagram = stored->diagram();
  } else {
    // Set explicitly, because a field left out of the changes keeps the value of the copied
    // summary, here `fresh`.
    changes.manualExamPoints = QStringList();
  }
  return fresh.copyWith(changes);
}

LectureSummaryResult mergeDiagram(const LectureSummaryResult& base, const LectureSummaryResult& drawn) {
  LectureSummaryResult::Changes changes;
  changes.diagramImageBase64 = drawn.diagramImageBase64();
  changes.diagram = drawn.diagram();
  return base.copyWith(changes);
}

QStringList examPointsForQuiz(const LectureSummaryResult& summary) {
  // Joined without removing duplicates: a point in both lists appears twice.
  return summary.examPoints() + summary.manualExamPoints();
}

QString quizNote(int written, const std::optional<QString>& failure) {
  // A failure wins over the count: 0 written with a failure gives the failure's note, not an empty
  // one.
  if (failure) return l10n::tr().quizFailedNote(*failure);
  if (written < 1) return QString();
  return l10n::tr().quizAddedNote(written);
}

}  // namespace lecture_summary
