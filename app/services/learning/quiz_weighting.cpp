#include "services/learning/quiz_weighting.h"

#include "services/learning/emphasis_service.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace {

// Occurrences of `term` in `corpus` that do not overlap, searching on right after each match.
qint64 countOccurrences(const QString& corpus, const QString& term) {
  if (term.isEmpty()) return 0;
  qint64 count = 0;
  for (qsizetype at = corpus.indexOf(term); at >= 0; at = corpus.indexOf(term, at + term.size())) ++count;
  return count;
}

}  // namespace

QuizWeighting::QuizWeighting(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

QCoro::Task<QMap<qint64, double>> QuizWeighting::scoresForCourse(qint64 courseId) {
  QMap<qint64, double> weights;
  const KnowledgeNodesTable& nodeTable = database_->knowledgeNodes();
  const std::vector<KnowledgeNode> nodes =
      co_await nodeTable.select(SelectQuery(nodeTable.courseId.equals(courseId) && nodeTable.parentId.isNotNull()));
  if (nodes.empty()) co_return weights;

  const LectureCoursesTable& links = database_->lectureCourses();
  const std::vector<LectureCourse> linkRows = co_await links.select(SelectQuery(links.courseId.equals(courseId)));
  QList<qint64> recordingIds;
  for (const LectureCourse& link : linkRows) recordingIds << link.recordingId();

  QHash<qint64, qint64> marksBySegment;
  QString corpus;
  if (!recordingIds.isEmpty()) {
    // The recording ids travel as bound values of one IN list.
    const EmphasisMarksTable& marks = database_->emphasisMarks();
    const std::vector<EmphasisMark> markRows = co_await marks.select(SelectQuery(marks.recordingId.isIn(recordingIds)));
    for (const EmphasisMark& mark : markRows) ++marksBySegment[mark.segmentId()];

    const TranscriptSegmentsTable& segments = database_->transcriptSegments();
    const std::vector<TranscriptSegment> segmentRows =
        co_await segments.select(SelectQuery(segments.recordingId.isIn(recordingIds)));
    QStringList texts;
    texts.reserve(qsizetype(segmentRows.size()));
    for (const TranscriptSegment& segment : segmentRows) texts << segment.originalText();
    corpus = texts.join(QLatin1Char('\n')).toLower();
  }

  for (const KnowledgeNode& node : nodes) {
    const qint64 marks = node.sourceSegmentId() ? marksBySegment.value(*node.sourceSegmentId(), 0) : 0;
    qint64 hits = 0;
    for (const QString& term : EmphasisService::extractTerms(node.title())) hits += countOccurrences(corpus, term.toLower());
    weights.insert(node.id(), double(marks + 1) * double(hits + 1));
  }
  co_return weights;
}
