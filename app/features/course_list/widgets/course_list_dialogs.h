#pragma once

// The course list's dialogs, each shown through the view's dialog port: the create dialog, the sheet of
// a course's actions, the rename dialog and the delete confirmation.

#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// What the create dialog gives: the trimmed name (never empty) and the trimmed professor and syllabus
// texts (either may be empty).
struct CourseDraft {
  QString name;
  QString professor;
  QString syllabus;

  bool operator==(const CourseDraft&) const = default;
};

// The draft of the three texts, trimmed; nothing when the name is blank.
std::optional<CourseDraft> courseDraftFrom(const QString& name, const QString& professor, const QString& syllabus);

// The create dialog's answer ({name, professor, syllabus}) as a draft; nothing for anything else.
std::optional<CourseDraft> courseDraftFromAnswer(const QVariant& answer);

// Opens the create dialog: the draft, or nothing when it was cancelled or dismissed.
QCoro::Task<std::optional<CourseDraft>> showCreateCourseDialog(const ViewContext& context);

enum class CourseListAction { rename, remove };

// The sheet of a course's actions under its name: rename, delete, or nothing when dismissed.
QCoro::Task<std::optional<CourseListAction>> showCourseListActions(const ViewContext& context, QString name);

// The rename dialog with the current name selected: the trimmed, non-empty new name (possibly the old
// one; the caller decides whether to write), or nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showRenameCourseDialog(const ViewContext& context, QString name);

// Asks whether to delete the named course: true only through the confirm button.
QCoro::Task<bool> confirmDeleteCourse(const ViewContext& context, QString name);

// The longest course name the rename dialog accepts.
inline constexpr int kCourseNameMaxLength = 80;

// The module paths of the feature's own dialog and sheet.
inline constexpr char kCreateCourseDialog[] = "features/course_list/widgets/CreateCourseDialog.qml";
inline constexpr char kCourseListActionsSheet[] = "features/course_list/widgets/CourseListActionsSheet.qml";
