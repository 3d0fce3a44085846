// What the lecture page gives its summary card: the stored summary, whether the card is shown, and the
// card's actions on the page (seek, delete the summary, store changed exam points).

#include "features/lecture/presentation/lecture_detail_view_model.h"

QVariant LectureDetailViewModel::summaryAsVariant() const {
  const LectureDetail* detail = shownDetail();
  if (detail == nullptr || !detail->summary) return {};
  return QVariant::fromValue(*detail->summary);
}

bool LectureDetailViewModel::showSummaryCard() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->summary.has_value() && !detail->segments.empty();
}

void LectureDetailViewModel::seek(qint64 ms) {
  if (playerKey_) runFlow(playerKey_->seekTo(ms));
}

void LectureDetailViewModel::removeSummary() { runFlow(deleteSummary()); }

void LectureDetailViewModel::replaceExamPoints(const QVariant& summary) {
  if (summary.metaType() != QMetaType::fromType<LectureSummaryResult>()) return;
  runFlow(updateExamPoints(summary.value<LectureSummaryResult>()));
}
