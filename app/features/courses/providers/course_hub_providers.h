#pragma once

// What the course hub and its preview card read, and the hub's actions.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "features/courses/providers/course_hub_actions.h"
#include "features/courses/providers/course_key_point_row.h"
#include "models/course_providers.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

extern const rx::Provider<std::shared_ptr<CourseHubActions>> courseHubActionsProvider;

// The course's stored preview, or nothing.
extern const rx::Family<rx::FutureProvider<std::optional<CoursePreview>>, qint64> coursePreviewProvider;

// The busy text of the course's running AI job, set by the hub while it runs; nothing while idle.
extern const rx::Family<rx::StateProvider<std::optional<QString>>, qint64> courseHubBusyProvider;

// Whether the course has any text to work from (see CourseHubActions::_excerpts).
extern const rx::Family<rx::FutureProvider<bool>, qint64> courseHasDomainMaterialProvider;

// Whether any listed lecture of the course has a transcript segment.
extern const rx::Family<rx::FutureProvider<bool>, qint64> courseHasTranscriptProvider;

// The key points of the summaries of the course's listed lectures. A summary that is not a JSON object
// is skipped; "key_points" other than a list of texts, or "source_segment_ids" other than a list of
// numbers, fails the whole list (JsonFormatError).
QCoro::Task<std::vector<CourseKeyPointRow>> loadCourseKeyPoints(std::shared_ptr<AppDatabase> database,
                                                                std::vector<Recording> lectures);

extern const rx::Family<rx::FutureProvider<std::vector<CourseKeyPointRow>>, qint64> courseKeyPointsProvider;

// The course's arguments by kind, then domain, then rank.
extern const rx::Family<rx::FutureProvider<std::vector<CourseArgument>>, qint64> courseArgumentsProvider;

// The course's domains in their sort order.
extern const rx::Family<rx::FutureProvider<std::vector<CourseDomain>>, qint64> courseDomainsProvider;
