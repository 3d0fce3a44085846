/*
 * Supplies the course hub with its stored data, its busy text and its actions. The stored reads
 * are asynchronous families keyed by course id. Those that go through the course's lectures also
 * watch the lecture list, so they follow lectures being added or removed, while the others query
 * tables that carry the course id themselves. The declarations at the end link each stored read to
 * the kinds of data whose writes must reload it; a new stored read needs an entry there too.
 */
#include "features/courses/providers/course_hub_providers.h"

#include "models/data_readers.h"

// The actions object keeps a reference to the container, not ownership of it, so a holder of this
// shared pointer must not use it once the container is gone.
const rx::Provider<std::shared_ptr<CourseHubActions>> courseHubActionsProvider(
    "courseHubActionsProvider", [](rx::Ref& ref) { return std::make_shared<CourseHubActions>(ref.container()); });

const rx::Family<rx::FutureProvider<std::optional<CoursePreview>>, qint64> coursePreviewProvider(
    "coursePreviewProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::optional<CoursePreview>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CoursePreviewsTable& previews = database->coursePreviews();
      const SelectQuery query(previews.courseId.equals(courseId));
      // A single-row read fits because generatePreview keeps at most one preview per course.
      co_return co_await previews.getSingleOrNull(query);
    });

// Held in memory only, with nothing stored behind it, so it has no entry among the declarations at
// the end.
const rx::Family<rx::StateProvider<std::optional<QString>>, qint64> courseHubBusyProvider(
    "courseHubBusyProvider", [](rx::Ref&, qint64) { return std::optional<QString>(); });

const rx::Family<rx::FutureProvider<bool>, qint64> courseHasDomainMaterialProvider(
    "courseHasDomainMaterialProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<bool> {
      const std::shared_ptr<CourseHubActions> actions = ref.read(courseHubActionsProvider);
      // The list itself is not used. It is awaited for the dependency: _excerpts finds the linked
      // lectures on its own through the container, which would not make this provider rerun when
      // the course's lectures change.
      co_await ref.watchFuture(courseLecturesProvider(courseId));
      const QStringList excerpts = co_await actions->_excerpts(courseId);
      co_return !excerpts.isEmpty();
    });

const rx::Family<rx::FutureProvider<bool>, qint64> courseHasTranscriptProvider(
    "courseHasTranscriptProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<bool> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const std::vector<Recording> lectures = co_await ref.watchFuture(courseLecturesProvider(courseId));
      // With no lectures the answer is known, and no query is made with an empty id list.
      if (lectures.empty()) co_return false;
      std::vector<qint64> ids;
      for (const Recording& lecture : lectures) ids.push_back(lecture.id());
      const TranscriptSegmentsTable& segments = database->transcriptSegments();
      // One row settles whether a transcript exists, however long the transcripts are, and the
      // limit also keeps the result within what a single-row read expects.
      const SelectQuery query = SelectQuery(segments.recordingId.isIn(ids)).limit(1);
      const std::optional<TranscriptSegment> first = co_await segments.getSingleOrNull(query);
      co_return first.has_value();
    });

const rx::Family<rx::FutureProvider<std::vector<CourseKeyPointRow>>, qint64> courseKeyPointsProvider(
    "courseKeyPointsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseKeyPointRow>> {
      std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      std::vector<Recording> lectures = co_await ref.watchFuture(courseLecturesProvider(courseId));
      // The database pointer and the lectures are moved into the loader's own parameters, as
      // neither is needed here afterwards.
      co_return co_await loadCourseKeyPoints(std::move(database), std::move(lectures));
    });

const rx::Family<rx::FutureProvider<std::vector<CourseArgument>>, qint64> courseArgumentsProvider(
    "courseArgumentsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseArgument>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseArgumentsTable& arguments = database->courseArguments();
      // Rank only orders arguments within one kind and domain. As (kind, domain, rank), rows come
      // out like (a, 1, 1), (a, 1, 2), (a, 2, 1), (b, 1, 1), so each group is contiguous.
      const SelectQuery query = SelectQuery(arguments.courseId.equals(courseId))
                                    .orderBy(arguments.kind.asc(), arguments.domainId.asc(), arguments.rank.asc());
      co_return co_await arguments.select(query);
    });

const rx::Family<rx::FutureProvider<std::vector<CourseDomain>>, qint64> courseDomainsProvider(
    "courseDomainsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseDomain>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseDomainsTable& domains = database->courseDomains();
      const SelectQuery query = SelectQuery(domains.courseId.equals(courseId)).orderBy(domains.sortOrder.asc());
      co_return co_await domains.select(query);
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// This must stay below the providers, since objects in one source file are initialised from top to
// bottom and the names are read here. The calls are joined by &&, so each runs only if the one
// before returned true. Readers whose tables carry the course id are declared per course, matching
// the id that generatePreview reports; those that reach their rows through lectures are declared
// as a whole.
[[maybe_unused]] const bool courseHubProvidersReadersDeclared =
    DataReaders::declare({coursePreviewProvider.name(),
                          {StoredData::coursePreviews},
                          DataReaders::perCourse(coursePreviewProvider)}) &&
    DataReaders::declare({courseHasDomainMaterialProvider.name(),
                          {StoredData::summaries, StoredData::transcripts},
                          DataReaders::whole(courseHasDomainMaterialProvider)}) &&
    DataReaders::declare({courseHasTranscriptProvider.name(),
                          {StoredData::transcripts},
                          DataReaders::whole(courseHasTranscriptProvider)}) &&
    DataReaders::declare({courseKeyPointsProvider.name(),
                          {StoredData::summaries},
                          DataReaders::whole(courseKeyPointsProvider)}) &&
    DataReaders::declare({courseArgumentsProvider.name(),
                          {StoredData::professorModel},
                          DataReaders::perCourse(courseArgumentsProvider)}) &&
    DataReaders::declare({courseDomainsProvider.name(),
                          {StoredData::professorModel},
                          DataReaders::perCourse(courseDomainsProvider)});
}  // namespace
