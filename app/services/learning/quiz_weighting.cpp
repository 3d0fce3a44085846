#include "services/learning/quiz_weighting.h"

#include "core/background_call.h"
#include "services/learning/emphasis_service.h"
#include "services/learning/term_counter.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <vector>

namespace {

// Puts the lower-case form of `text` in `buffer` when QString::toLower would change nothing but ASCII
// capitals in it: every other code unit is a character that is neither upper nor title case and lowers
// to itself. False otherwise (a capital outside ASCII, such as the dotted capital I, which lowers to two
// characters; a surrogate), when only QString::toLower gives the lower-case form.
bool lowerSimply(QStringView text, std::vector<char16_t>& buffer) {
  buffer.resize(std::size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      buffer[std::size_t(i)] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    } else if (QChar::isSurrogate(c) || QChar::isUpper(char32_t(c)) || QChar::isTitleCase(char32_t(c)) ||
               QChar::toLower(char32_t(c)) != c) {
      return false;
    } else {
      buffer[std::size_t(i)] = c;
    }
  }
  return true;
}

// The weights from the rows read: the title terms of every node counted in one pass over the
// transcripts, each segment lower-cased on its own (no term holds the line break that joined them).
QMap<qint64, double> weigh(const std::vector<KnowledgeNode>& nodes, const QHash<qint64, qint64>& marksBySegment,
                           const std::vector<TranscriptSegment>& segments) {
  QStringList distinct;
  QHash<QString, qsizetype> indexOfTerm;
  std::vector<QList<qsizetype>> termsOfNode;
  termsOfNode.reserve(nodes.size());
  for (const KnowledgeNode& node : nodes) {
    QList<qsizetype> indices;
    for (const QString& term : EmphasisService::extractTerms(node.title())) {
      const QString lowered = term.toLower();
      auto found = indexOfTerm.constFind(lowered);
      if (found == indexOfTerm.constEnd()) {
        found = indexOfTerm.insert(lowered, distinct.size());
        distinct << lowered;
      }
      indices << *found;
    }
    termsOfNode.push_back(std::move(indices));
  }

  TermCounter counter(distinct);
  std::vector<char16_t> lowered;
  for (const TranscriptSegment& segment : segments) {
    if (lowerSimply(segment.originalText(), lowered)) {
      counter.count(QStringView(lowered.data(), qsizetype(lowered.size())));
    } else {
      counter.count(segment.originalText().toLower());
    }
  }

  QMap<qint64, double> weights;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const KnowledgeNode& node = nodes[n];
    const qint64 marks = node.sourceSegmentId() ? marksBySegment.value(*node.sourceSegmentId(), 0) : 0;
    qint64 hits = 0;
    for (const qsizetype term : termsOfNode[n]) hits += counter.occurrences(term);
    weights.insert(node.id(), double(marks + 1) * double(hits + 1));
  }
  return weights;
}

}  // namespace

QuizWeighting::QuizWeighting(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

QCoro::Task<QMap<qint64, double>> QuizWeighting::scoresForCourse(qint64 courseId) {
  const KnowledgeNodesTable& nodeTable = database_->knowledgeNodes();
  std::vector<KnowledgeNode> nodes =
      co_await nodeTable.select(SelectQuery(nodeTable.courseId.equals(courseId) && nodeTable.parentId.isNotNull()));
  if (nodes.empty()) co_return QMap<qint64, double>();

  const LectureCoursesTable& links = database_->lectureCourses();
  const std::vector<LectureCourse> linkRows = co_await links.select(SelectQuery(links.courseId.equals(courseId)));
  QList<qint64> recordingIds;
  for (const LectureCourse& link : linkRows) recordingIds << link.recordingId();

  QHash<qint64, qint64> marksBySegment;
  std::vector<TranscriptSegment> segmentRows;
  if (!recordingIds.isEmpty()) {
    // The recording ids travel as bound values of one IN list.
    const EmphasisMarksTable& marks = database_->emphasisMarks();
    const std::vector<EmphasisMark> markRows = co_await marks.select(SelectQuery(marks.recordingId.isIn(recordingIds)));
    for (const EmphasisMark& mark : markRows) ++marksBySegment[mark.segmentId()];

    const TranscriptSegmentsTable& segments = database_->transcriptSegments();
    segmentRows = co_await segments.select(SelectQuery(segments.recordingId.isIn(recordingIds)));
  }

  // The counting runs on the thread pool, and the rows are let go there too: a semester's transcripts
  // are tens of thousands of segments, which would hold the calling (UI) thread for a noticeable time.
  auto weighing = [nodes = std::move(nodes), marksBySegment = std::move(marksBySegment),
                   segmentRows = std::move(segmentRows)]() mutable {
    QMap<qint64, double> weights = weigh(nodes, marksBySegment, segmentRows);
    std::vector<TranscriptSegment>().swap(segmentRows);
    return weights;
  };
  co_return co_await background::run(std::move(weighing));
}
