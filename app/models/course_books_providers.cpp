/*
 * Reads course materials and lecture ticks from the database, one query per course, book or
 * recording id. Writes go through the actions object built here, and the readings are repeated
 * when a change naming courseMaterials reaches DataReaders::changed. The declaration at the end
 * runs during static initialization, after the providers above it, because it reads their names.
 */
#include "models/course_books_providers.h"

#include "models/data_readers.h"

const rx::Provider<std::shared_ptr<CourseBooksActions>> courseBooksActionsProvider(
    "courseBooksActionsProvider", [](rx::Ref& ref) { return std::make_shared<CourseBooksActions>(ref.container()); });

const rx::Family<rx::FutureProvider<std::vector<CourseBook>>, qint64> courseBooksProvider(
    "courseBooksProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseBook>> {
      // The shared pointer stays in the coroutine's frame, so the database outlives the suspended
      // select.
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseBooksTable& books = database->courseBooks();
      // There is no second sort key, so rows with the same creation time come in whatever order
      // the database gives.
      const SelectQuery query = SelectQuery(books.courseId.equals(courseId)).orderBy(books.createdAt.desc());
      co_return co_await books.select(query);
    });

const rx::Family<rx::FutureProvider<std::optional<CourseBook>>, qint64> courseBookProvider(
    "courseBookProvider", [](rx::Ref& ref, qint64 bookId) -> QCoro::Task<std::optional<CourseBook>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseBooksTable& books = database->courseBooks();
      const SelectQuery query(books.id.equals(bookId));
      co_return co_await books.getSingleOrNull(query);
    });

const rx::Family<rx::FutureProvider<QSet<qint64>>, qint64> recordingMaterialIdsProvider(
    "recordingMaterialIdsProvider", [](rx::Ref& ref, qint64 recordingId) -> QCoro::Task<QSet<qint64>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const RecordingMaterialsTable& links = database->recordingMaterials();
      const SelectQuery query(links.recordingId.equals(recordingId));
      const std::vector<RecordingMaterial> rows = co_await links.select(query);
      // A lecture without ticks gives an empty set, not an error.
      QSet<qint64> ids;
      for (const RecordingMaterial& row : rows) ids.insert(row.courseBookId());
      co_return ids;
    });

// Holds screen state, not stored data, so it has no declaration below and no data change resets
// it.
const rx::Family<rx::StateProvider<std::optional<QString>>, qint64> courseBooksBusyProvider(
    "courseBooksBusyProvider", [](rx::Ref&, qint64) { return std::optional<QString>(); });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// A change naming only course 3 reloads courseBooksProvider(3), but all ticked sets, since it
// names no recording. A DataChange has no field for a book id, so single books reload as a whole
// family.
[[maybe_unused]] const bool courseBooksProvidersReadersDeclared =
    DataReaders::declare({courseBooksProvider.name(),
                          {StoredData::courseMaterials},
                          DataReaders::perCourse(courseBooksProvider)}) &&
    DataReaders::declare({courseBookProvider.name(),
                          {StoredData::courseMaterials},
                          DataReaders::whole(courseBookProvider)}) &&
    DataReaders::declare({recordingMaterialIdsProvider.name(),
                          {StoredData::courseMaterials},
                          DataReaders::perRecording(recordingMaterialIdsProvider)});
}  // namespace
