/*
 * Generates and stores a course's AI preview, and pulls plain text out of the stored lecture
 * summaries. A preview goes from the course row through the AI task into one transaction, and
 * DataReaders hears of it once that is done. The two summary readers share the same JSON parsing
 * but differ on a malformed field: _excerpts passes over it, because any usable text will do,
 * while loadCourseKeyPoints throws, so its result is either complete or absent.
 */
#include "features/courses/providers/course_hub_actions.h"

#include "features/courses/providers/course_hub_providers.h"
#include "features/courses/providers/course_not_found_error.h"
#include "models/data_readers.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/json_format_error.h"

#include <QDateTime>
#include <QHash>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// Transcript segments read when the lectures have no usable summary.
constexpr qint64 kExcerptSegments = 40;

// A summary's JSON as an object; nothing when it is not readable as one.
std::optional<Json> summaryObject(const QString& text) {
  // With exceptions off, the parser hands back a discarded value for broken text instead of
  // throwing, so one unreadable summary does not end the loop of either caller.
  Json parsed = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Reading a std::string out of any other JSON type throws, so callers test is_string() first.
QString textOf(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// The overview and key points of one summary, trimmed and without blanks; nothing when its overview is
// not a text. Key points that are not texts are skipped.
std::optional<QStringList> excerptsOfSummary(const Json& summary) {
  QStringList texts;
  // A missing or null overview is no obstacle, but one of the wrong type rejects the summary with
  // its key points. For example {"overview": null, "key_points": [" a ", 3, ""]} gives ["a"],
  // while {"overview": 5, "key_points": ["a"]} gives nothing.
  const auto overview = summary.find("overview");
  if (overview != summary.end() && !overview->is_null()) {
    if (!overview->is_string()) return std::nullopt;
    const QString trimmed = textOf(*overview).trimmed();
    if (!trimmed.isEmpty()) texts << trimmed;
  }
  const auto keyPoints = summary.find("key_points");
  if (keyPoints != summary.end() && keyPoints->is_array()) {
    for (const Json& point : *keyPoints) {
      if (!point.is_string()) continue;
      const QString trimmed = textOf(point).trimmed();
      if (!trimmed.isEmpty()) texts << trimmed;
    }
  }
  return texts;
}

}  // namespace

QCoro::Task<void> CourseHubActions::generatePreview(qint64 courseId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const CoursesTable& courses = database->courses();
  const SelectQuery byId(courses.id.equals(courseId));
  const std::optional<Course> course = co_await courses.getSingleOrNull(byId);
  if (!course) throw CourseNotFoundError(courseId);

  const std::shared_ptr<AiTasks> tasks = container_.read(aiTasksProvider);
  // The model's answer, the settings and the JSON text are all ready before the transaction opens,
  // so the slow work holds no transaction and a failure in it has written nothing.
  const CoursePreviewResult preview =
      co_await tasks->generateCoursePreview(course->name(), course->professorName(), course->syllabusText());
  const std::shared_ptr<AiSettingsStore> settingsStore = container_.read(aiSettingsStoreProvider);
  const AiSettings settings = co_await settingsStore->load();
  const QString json = QString::fromStdString(preview.toJson().dump());
  const QDateTime now = QDateTime::currentDateTime();

  // Insert or update on the course id inside one transaction: no other write can slip in between, so a
  // course never gets a second row and a regenerated preview keeps its row and id.
  CoursePreviewsCompanion::InsertOptions options;
  options.model = settings.model();
  const CoursePreviewsCompanion row = CoursePreviewsCompanion::insert(courseId, json, now, std::move(options));
  // The lambda is itself a coroutine, so its captures live in the lambda object and not in the
  // coroutine's frame. Both `store` and the `row` it refers to must therefore stay alive until the
  // transaction has been awaited, which is why they are locals here.
  const std::function<QCoro::Task<void>(AppDatabase&)> store = [&row, courseId](AppDatabase& tx) -> QCoro::Task<void> {
    const CoursePreviewsTable& previews = tx.coursePreviews();
    // An id comes back only when the row was new. No id means that the course already has a
    // preview, which the update below then rewrites.
    const std::optional<qint64> inserted = co_await previews.insertOrIgnore(row);
    if (inserted) co_return;
    CoursePreviewsCompanion changes;
    changes.previewJson = row.previewJson;
    changes.model = row.model;
    changes.updatedAt = row.updatedAt;
    co_await previews.update(changes, previews.courseId.equals(courseId));
  };
  co_await database->transaction(store);
  // Reported only after the transaction has finished: a reload started earlier could still read
  // the old preview, and a failed write throws past this line and reports nothing.
  DataReaders::changed(container_, {.changed = {StoredData::coursePreviews}, .courseId = courseId});
}

QCoro::Task<QStringList> CourseHubActions::_excerpts(qint64 courseId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const LectureCoursesTable& links = database->lectureCourses();
  const SelectQuery linked(links.courseId.equals(courseId));
  const std::vector<LectureCourse> rows = co_await links.select(linked);
  // Without linked lectures there are no ids to filter on, so neither the summaries nor the
  // transcripts are queried.
  if (rows.empty()) co_return QStringList();
  std::vector<qint64> ids;
  for (const LectureCourse& row : rows) ids.push_back(row.recordingId());

  QStringList excerpts;
  const LectureSummariesTable& summaries = database->lectureSummaries();
  const SelectQuery ofLectures(summaries.recordingId.isIn(ids));
  for (const LectureSummary& summary : co_await summaries.select(ofLectures)) {
    const std::optional<Json> object = summaryObject(summary.summaryJson());
    if (!object) continue;
    const std::optional<QStringList> texts = excerptsOfSummary(*object);
    if (texts) excerpts << *texts;
  }
  // The choice is made for the course as a whole, not per lecture: with three lectures of which
  // one has a usable summary, only that summary's texts are returned and no transcript is read.
  if (!excerpts.isEmpty()) co_return excerpts;

  const TranscriptSegmentsTable& segments = database->transcriptSegments();
  // The limit is shared by all the lectures, and start times are compared across them: segments at
  // 0 and 5000 in one lecture and at 3000 in another come out as 0, 3000, 5000. Blank segments are
  // dropped after the limit, so 40 rows with 3 blank ones give 37 texts.
  const SelectQuery first =
      SelectQuery(segments.recordingId.isIn(ids)).orderBy(segments.startMs.asc()).limit(kExcerptSegments);
  for (const TranscriptSegment& segment : co_await segments.select(first)) {
    if (!segment.originalText().trimmed().isEmpty()) excerpts << segment.originalText();
  }
  co_return excerpts;
}

// Both parameters are taken by value so that the coroutine owns them across its suspensions,
// whatever becomes of the caller's copies.
QCoro::Task<std::vector<CourseKeyPointRow>> loadCourseKeyPoints(std::shared_ptr<AppDatabase> database,
                                                                std::vector<Recording> lectures) {
  std::vector<CourseKeyPointRow> points;
  if (lectures.empty()) co_return points;
  QHash<qint64, QString> titles;
  std::vector<qint64> ids;
  for (const Recording& lecture : lectures) {
    // A summary row is matched to its lecture by recording id alone, so the titles are kept by id
    // for the rows built below.
    titles.insert(lecture.id(), lecture.title());
    ids.push_back(lecture.id());
  }
  const LectureSummariesTable& summaries = database->lectureSummaries();
  const SelectQuery ofLectures(summaries.recordingId.isIn(ids));
  for (const LectureSummary& summary : co_await summaries.select(ofLectures)) {
    const std::optional<Json> object = summaryObject(summary.summaryJson());
    if (!object) continue;

    QStringList keyPoints;
    const auto keyPointsValue = object->find("key_points");
    // A missing or null list counts as empty, so the summary adds no rows; only a value of another
    // type is an error.
    if (keyPointsValue != object->end() && !keyPointsValue->is_null()) {
      if (!keyPointsValue->is_array()) throw JsonFormatError("\"key_points\" is not a list");
      for (const Json& point : *keyPointsValue) {
        if (!point.is_string()) throw JsonFormatError("\"key_points\" holds a value that is not a text");
        keyPoints << textOf(point);
      }
    }
    // Numbers are cut toward zero from their double value, as the summary's writer reads them.
    QList<qint64> sourceIds;
    const auto sourceValue = object->find("source_segment_ids");
    if (sourceValue != object->end() && !sourceValue->is_null()) {
      if (!sourceValue->is_array()) throw JsonFormatError("\"source_segment_ids\" is not a list");
      for (const Json& id : *sourceValue) {
        // Whole numbers are taken directly because a double cannot hold every integer beyond 2^53.
        // The other branch turns 7.9 into 7 and -1.5 into -1.
        if (id.is_number_integer()) {
          sourceIds << id.get<qint64>();
        } else if (id.is_number()) {
          sourceIds << static_cast<qint64>(std::trunc(id.get<double>()));
        } else {
          throw JsonFormatError("\"source_segment_ids\" holds a value that is not a number");
        }
      }
    }
    // The JSON names its sources per summary and not per point, so every row gets the full list:
    // the points "a", " " and "b" with sources [4, 9] give two rows, each with [4, 9].
    for (const QString& point : keyPoints) {
      const QString trimmed = point.trimmed();
      if (trimmed.isEmpty()) continue;
      points.push_back(CourseKeyPointRow{summary.recordingId(), titles.value(summary.recordingId()), trimmed, sourceIds});
    }
  }
  co_return points;
}
