#pragma once

// What the course hub and its preview card read, and the hub's actions.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "features/courses/providers/course_hub_actions.h"
#include "features/courses/providers/course_key_point_row.h"
#include "features/courses/providers/course_providers.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

inline const rx::Provider<std::shared_ptr<CourseHubActions>> courseHubActionsProvider(
    "courseHubActionsProvider", [](rx::Ref& ref) { return std::make_shared<CourseHubActions>(ref.container()); });

// The course's stored preview, or nothing.
inline const auto coursePreviewProvider = rx::FutureProvider<std::optional<CoursePreview>>::family<qint64>(
    "coursePreviewProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::optional<CoursePreview>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CoursePreviewsTable& previews = database->coursePreviews();
      const SelectQuery query(previews.courseId.equals(courseId));
      co_return co_await previews.getSingleOrNull(query);
    });

// The busy text of the course's running AI job, set by the hub while it runs; nothing while idle.
inline const auto courseHubBusyProvider = rx::StateProvider<std::optional<QString>>::family<qint64>(
    "courseHubBusyProvider", [](rx::Ref&, qint64) { return std::optional<QString>(); });

// Whether the course has any text to work from (see CourseHubActions::_excerpts).
inline const auto courseHasDomainMaterialProvider = rx::FutureProvider<bool>::family<qint64>(
    "courseHasDomainMaterialProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<bool> {
      const std::shared_ptr<CourseHubActions> actions = ref.read(courseHubActionsProvider);
      co_await ref.watchFuture(courseLecturesProvider(courseId));
      const QStringList excerpts = co_await actions->_excerpts(courseId);
      co_return !excerpts.isEmpty();
    });

// Whether any listed lecture of the course has a transcript segment.
inline const auto courseHasTranscriptProvider = rx::FutureProvider<bool>::family<qint64>(
    "courseHasTranscriptProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<bool> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const std::vector<Recording> lectures = co_await ref.watchFuture(courseLecturesProvider(courseId));
      if (lectures.empty()) co_return false;
      std::vector<qint64> ids;
      for (const Recording& lecture : lectures) ids.push_back(lecture.id());
      const TranscriptSegmentsTable& segments = database->transcriptSegments();
      const SelectQuery query = SelectQuery(segments.recordingId.isIn(ids)).limit(1);
      const std::optional<TranscriptSegment> first = co_await segments.getSingleOrNull(query);
      co_return first.has_value();
    });

// The key points of the summaries of the course's listed lectures. A summary that is not a JSON object
// is skipped; "key_points" other than a list of texts, or "source_segment_ids" other than a list of
// numbers, fails the whole list (JsonFormatError).
QCoro::Task<std::vector<CourseKeyPointRow>> loadCourseKeyPoints(std::shared_ptr<AppDatabase> database,
                                                                std::vector<Recording> lectures);

inline const auto courseKeyPointsProvider = rx::FutureProvider<std::vector<CourseKeyPointRow>>::family<qint64>(
    "courseKeyPointsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseKeyPointRow>> {
      std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      std::vector<Recording> lectures = co_await ref.watchFuture(courseLecturesProvider(courseId));
      co_return co_await loadCourseKeyPoints(std::move(database), std::move(lectures));
    });

// The course's arguments by kind, then domain, then rank.
inline const auto courseArgumentsProvider = rx::FutureProvider<std::vector<CourseArgument>>::family<qint64>(
    "courseArgumentsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseArgument>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseArgumentsTable& arguments = database->courseArguments();
      const SelectQuery query = SelectQuery(arguments.courseId.equals(courseId))
                                    .orderBy(arguments.kind.asc(), arguments.domainId.asc(), arguments.rank.asc());
      co_return co_await arguments.select(query);
    });

// The course's domains in their sort order.
inline const auto courseDomainsProvider = rx::FutureProvider<std::vector<CourseDomain>>::family<qint64>(
    "courseDomainsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<CourseDomain>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const CourseDomainsTable& domains = database->courseDomains();
      const SelectQuery query = SelectQuery(domains.courseId.equals(courseId)).orderBy(domains.sortOrder.asc());
      co_return co_await domains.select(query);
    });
