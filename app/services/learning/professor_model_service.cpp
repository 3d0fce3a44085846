/*
 * Builds a course's teacher statistics from database rows, optionally adds suggestions from the
 * language model, and keeps the result as one JSON text per course. A refresh runs aggregateCourse
 * first, hands the statistics to the AI tasks if asked, and only then inserts or updates the row,
 * so an error before that point leaves the previous row in place. The terms are counted in a
 * background call that works on rows moved into it and uses no member of the service. Loading goes
 * the other way, through readInsight, and treats unreadable text like a missing row.
 */
#include "services/learning/professor_model_service.h"

#include "core/background_call.h"
#include "data/repositories/recording_repository.h"
#include "services/learning/emphasis_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <algorithm>
#include <deque>

using nlohmann::ordered_json;

namespace {

// A top term must occur in at least 3 segments; at most 12 are kept.
constexpr qint64 kTopTermMinCount = 3;
constexpr qsizetype kTopTermLimit = 12;
// The 4 segments are counted over all recordings together, so 3 in one lecture and 1 in another
// are enough.
constexpr qint64 kCrossLectureMinCount = 4;
constexpr qsizetype kCrossLectureLimit = 10;

QString compactText(const ordered_json& json) { return QString::fromStdString(json.dump()); }

struct TermStatistics {
  QList<ProfessorStats::TopTerm> topTerms;
  QStringList crossLectureTerms;
};

// The top terms and the cross-lecture terms of the segments, in one pass over them. Per term: the
// number of segments it occurs in and whether it occurs in more than one recording; terms are numbered
// in order of first appearance.
TermStatistics termStatistics(const std::vector<TranscriptSegment>& segments) {
  struct Tally {
    qint64 segments = 0;
    qint64 firstRecording = 0;
    bool severalRecordings = false;
    std::size_t lastSegment = 0;  // 1 + the index of the last segment counted
  };
  // A deque, because push_back leaves its existing elements where they are; in a vector, growth
  // would move the strings, and the views used as hash keys could dangle.
  std::deque<QString> texts;        // the terms by number; the keys below are views of them
  QHash<QStringView, std::size_t> numbers;
  std::vector<Tally> tallies;
  for (std::size_t index = 0; index < segments.size(); ++index) {
    const TranscriptSegment& segment = segments[index];
    EmphasisService::forEachTerm(segment.originalText(), [&](QStringView term) {
      auto found = numbers.constFind(term);
      if (found == numbers.constEnd()) {
        // The text is stored first and the key made from the stored copy, since the view passed in
        // is valid only during the call. The new number is the tally count before the push, so
        // texts and tallies share one index.
        texts.push_back(term.toString());
        found = numbers.insert(QStringView(texts.back()), tallies.size());
        // Starts at zero because the lines below count this first segment too; lastSegment 0
        // matches no segment, as index + 1 is at least 1.
        tallies.push_back(Tally{0, segment.recordingId(), false, 0});
      }
      Tally& tally = tallies[*found];
      if (tally.lastSegment == index + 1) return;  // a repeat within the segment counts once
      tally.lastSegment = index + 1;
      // A term found twice in a segment of recording 7 and once in a segment of recording 8 ends
      // with segments 2 and severalRecordings true.
      ++tally.segments;
      if (segment.recordingId() != tally.firstRecording) tally.severalRecordings = true;
    });
  }

  TermStatistics statistics;
  QList<ProfessorStats::TopTerm> ranked;
  ranked.reserve(qsizetype(tallies.size()));
  for (std::size_t number = 0; number < tallies.size(); ++number) {
    ranked << ProfessorStats::TopTerm{tallies[number].segments, texts[number]};
  }
  // The stable sort keeps terms with equal counts in order of first appearance, so the cut at the
  // limit gives the same terms for the same input.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const ProfessorStats::TopTerm& a, const ProfessorStats::TopTerm& b) { return a.count > b.count; });
  for (const ProfessorStats::TopTerm& entry : ranked) {
    // Stopping is enough, since after the sort no later entry has a higher count.
    if (entry.count < kTopTermMinCount || statistics.topTerms.size() == kTopTermLimit) break;
    statistics.topTerms << entry;
  }

  // Goes by first appearance, not by count: the first ten terms that qualify are taken, even if a
  // later one is more frequent.
  for (std::size_t number = 0; number < tallies.size(); ++number) {
    if (statistics.crossLectureTerms.size() == kCrossLectureLimit) break;
    if (tallies[number].severalRecordings && tallies[number].segments >= kCrossLectureMinCount) {
      statistics.crossLectureTerms << texts[number];
    }
  }
  return statistics;
}

}  // namespace

ProfessorModelService::ProfessorModelService(std::shared_ptr<AppDatabase> database, std::shared_ptr<AiTasks> aiTasks,
                                             std::shared_ptr<const Clock> clock)
    : database_(std::move(database)), aiTasks_(std::move(aiTasks)), clock_(std::move(clock)) {}

QCoro::Task<ProfessorStats> ProfessorModelService::aggregateCourse(qint64 courseId) {
  const LectureCoursesTable& links = database_->lectureCourses();
  const std::vector<LectureCourse> linkRows = co_await links.select(SelectQuery(links.courseId.equals(courseId)));
  // A course without linked recordings gets zeros and empty lists, and the queries below never see
  // an empty id list.
  if (linkRows.empty()) co_return ProfessorStats();
  QList<qint64> recordingIds;
  for (const LectureCourse& link : linkRows) recordingIds << link.recordingId();

  // Every id list below travels as bound values of one IN list.
  // Lectures the user still sees: merge sources are soft-deleted and no longer count as classes.
  const RecordingsTable& recordings = database_->recordings();
  const std::vector<Recording> listed = co_await recordings.select(
      SelectQuery(recordings.id.isIn(recordingIds) && RecordingRepository::listed(recordings)));

  const EmphasisMarksTable& marks = database_->emphasisMarks();
  const std::vector<EmphasisMark> markRows = co_await marks.select(SelectQuery(marks.recordingId.isIn(recordingIds)));
  qint64 keywordMarks = 0;
  qint64 repeatMarks = 0;
  for (const EmphasisMark& mark : markRows) {
    // Marks with any other reason are read but enter neither count.
    if (mark.reason() == QLatin1String("keyword")) ++keywordMarks;
    if (mark.reason() == QLatin1String("repeat")) ++repeatMarks;
  }

  const TranscriptSegmentsTable& segments = database_->transcriptSegments();
  std::vector<TranscriptSegment> segmentRows = co_await segments.select(SelectQuery(segments.recordingId.isIn(recordingIds)));

  // The terms are counted on the thread pool, and the rows are let go there too: a semester's
  // transcripts are tens of thousands of segments, which would hold the calling (UI) thread.
  auto counting = [segmentRows = std::move(segmentRows)]() mutable {
    TermStatistics terms = termStatistics(segmentRows);
    // Swapping with an empty vector releases the rows at this point, on the pool thread; clear()
    // would keep the allocation until the closure is destroyed.
    std::vector<TranscriptSegment>().swap(segmentRows);
    return terms;
  };
  TermStatistics terms = co_await background::run(std::move(counting));
  co_return ProfessorStats(qint64(listed.size()), keywordMarks, repeatMarks, std::move(terms.topTerms),
                           std::move(terms.crossLectureTerms));
}

QCoro::Task<ProfessorInsightData> ProfessorModelService::refresh(qint64 courseId, QString courseName, QString model,
                                                                 bool withAi) {
  ProfessorStats stats = co_await aggregateCourse(courseId);
  QStringList suggestions;
  if (withAi) {
    // Raised after the statistics are computed but before anything is stored.
    if (!aiTasks_) throw ProfessorModelError(QStringLiteral("未注入 AiTasks，無法產生 LLM 建議"));
    suggestions = co_await aiTasks_->analyzeProfessorSuggestions(courseName, compactText(stats.toJson()));
  }
  const ProfessorInsightData data(std::move(stats), std::move(suggestions));

  // Read after the model has answered, so updatedAt tells when the result was stored, not when the
  // refresh began.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_->epochMs());
  const QString insightJson = compactText(data.toJson());
  const ProfessorInsightsTable& insights = database_->professorInsights();
  const std::optional<ProfessorInsight> row =
      co_await insights.getSingleOrNull(SelectQuery(insights.courseId.equals(courseId)));
  // The first refresh of a course inserts its row; later ones overwrite the text, model name and
  // time of that same row, found by its id.
  if (!row) {
    ProfessorInsightsCompanion::InsertOptions options;
    options.model = model;
    co_await insights.insert(ProfessorInsightsCompanion::insert(courseId, insightJson, now, options));
  } else {
    ProfessorInsightsCompanion changes;
    changes.insightJson = insightJson;
    changes.model = model;
    changes.updatedAt = now;
    co_await insights.update(changes, insights.id.equals(row->id()));
  }
  co_return data;
}

std::optional<ProfessorInsightData> ProfessorModelService::readInsight(const QString& insightJson) {
  // With exceptions turned off, malformed text yields a discarded value, which the next line turns
  // into no result.
  const ordered_json json = ordered_json::parse(insightJson.toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  // Valid JSON can still have members of the wrong type; an AppError raised while reading them
  // also becomes no result.
  try {
    return ProfessorInsightData::fromJson(json);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

QCoro::Task<std::optional<ProfessorInsightData>> ProfessorModelService::loadInsight(qint64 courseId) {
  const ProfessorInsightsTable& insights = database_->professorInsights();
  const std::optional<ProfessorInsight> row =
      co_await insights.getSingleOrNull(SelectQuery(insights.courseId.equals(courseId)));
  if (!row) co_return std::nullopt;
  co_return readInsight(row->insightJson());
}

const rx::Provider<std::shared_ptr<ProfessorModelService>> professorModelServiceProvider(
    "professorModelServiceProvider", [](rx::Ref& ref) {
      // No clock is passed, so the service uses the default, Clock::system().
      return std::make_shared<ProfessorModelService>(ref.watch(databaseProvider), ref.watch(aiTasksProvider));
    });
