#pragma once

// The course materials as the screens read them, and the actions that change them.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "features/course_books/providers/course_books_actions.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

inline const rx::Provider<std::shared_ptr<CourseBooksActions>> courseBooksActionsProvider(
    "courseBooksActionsProvider", [](rx::Ref& ref) { return std::make_shared<CourseBooksActions>(ref.container()); });

// A course's materials, newest first (the materials of one import share their creation time).
inline const auto courseBooksProvider = rx::FutureProvider<std::vector<CourseBook>>::family<qint64>(
    "courseBooksProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseBook>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseBooksTable& books = database->courseBooks();
      const SelectQuery query = SelectQuery(books.courseId.equals(courseId)).orderBy(books.createdAt.desc());
      co_return co_await books.select(query);
    });

// One material by its id, or nothing when there is no such row.
inline const auto courseBookProvider = rx::FutureProvider<std::optional<CourseBook>>::family<qint64>(
    "courseBookProvider", [](rx::Ref& ref, qint64 bookId) -> QCoro::Task<std::optional<CourseBook>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseBooksTable& books = database->courseBooks();
      const SelectQuery query(books.id.equals(bookId));
      co_return co_await books.getSingleOrNull(query);
    });

// The ids of the materials ticked for a lecture.
inline const auto recordingMaterialIdsProvider = rx::FutureProvider<QSet<qint64>>::family<qint64>(
    "recordingMaterialIdsProvider", [](rx::Ref& ref, qint64 recordingId) -> QCoro::Task<QSet<qint64>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const RecordingMaterialsTable& links = database->recordingMaterials();
      const SelectQuery query(links.recordingId.equals(recordingId));
      const std::vector<RecordingMaterial> rows = co_await links.select(query);
      QSet<qint64> ids;
      for (const RecordingMaterial& row : rows) ids.insert(row.courseBookId());
      co_return ids;
    });

// The busy text of a course's running import, set by the screen that runs it; nothing while idle.
inline const auto courseBooksBusyProvider = rx::StateProvider<std::optional<QString>>::family<qint64>(
    "courseBooksBusyProvider", [](rx::Ref&, qint64) { return std::optional<QString>(); });
