/*
 * Shows the courses as rows and runs the dialogs that create, rename and delete them. The entry
 * points hand coroutines to runFlow; a long press first asks for an action, then awaits the rename
 * or delete flow inside its own. The flows write through CourseActions and leave the rows alone;
 * those change when the courses provider gives a new value.
 */
#include "features/course_list/presentation/lectures_view_model.h"

#include "core/router/routes.h"
#include "features/course_list/presentation/course_tile_rules.h"
#include "features/course_list/widgets/course_list_dialogs.h"
#include "l10n/l10n.h"
#include "models/course_actions.h"
#include "models/course_providers.h"

#include <QVariantMap>

namespace {

QString coursePath(qint64 courseId) { return routes::course(courseId); }

QStringList courseRoles() { return {QStringLiteral("courseId"), QStringLiteral("name"), QStringLiteral("accent")}; }

}  // namespace

LecturesViewModel::LecturesViewModel(QObject* parent) : ScreenViewModel(parent), courses_(courseRoles()) { start(); }

LecturesViewModel::LecturesViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), courses_(courseRoles()) {
  start();
}

void LecturesViewModel::start() {
  const auto show = [this](const rx::AsyncValue<std::vector<Course>>& value) {
    // Starts again at 0 for each new value, so the accent follows the place in the list and not
    // the course: removing the first course shifts the colours of the others by one step.
    int position = 0;
    courses_.show(value, [&position](const Course& course) {
      return QVariantMap{{QStringLiteral("courseId"), course.id()},
                         {QStringLiteral("name"), course.name()},
                         {QStringLiteral("accent"), accentFor(position++)}};
    });
  };
  listen(coursesListProvider, show, {.fireImmediately = true});
}

void LecturesViewModel::openCourse(qint64 courseId) { context()->nav()->push(coursePath(courseId)); }

void LecturesViewModel::addCourse() { runFlow(createCourse()); }

void LecturesViewModel::courseLongPressed(qint64 courseId, const QString& name) {
  runFlow(onCourseLongPress(courseId, name));
}

QCoro::Task<void> LecturesViewModel::createCourse() {
  const std::shared_ptr<ViewContext> context = this->context();
  // Fetched before the first suspension, so the code after the dialog works from locals and needs
  // nothing from the view model.
  const std::shared_ptr<CourseActions> actions = read(courseActionsProvider);
  QCoro::Task<std::optional<CourseDraft>> dialog = showCreateCourseDialog(*context);
  const std::optional<CourseDraft> draft = co_await std::move(dialog);
  if (!draft) co_return;

  qint64 courseId = 0;
  // Null means no failure. This flow catches its own error in order to show it inside the
  // add-failed text.
  QString failure;
  try {
    courseId = co_await actions->createCourse(draft->name, draft->professor, draft->syllabus);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // The course is written whether or not the page is still shown; only a shown page reacts.
  if (!context->mounted()) co_return;
  if (!failure.isNull()) {
    context->snacks()->show({.text = l10n::tr().addFailed(failure), .style = SnackStyle::error});
    co_return;
  }
  context->nav()->push(coursePath(courseId));
}

QCoro::Task<void> LecturesViewModel::onCourseLongPress(qint64 courseId, QString name) {
  const std::shared_ptr<ViewContext> context = this->context();
  QCoro::Task<std::optional<CourseListAction>> sheet = showCourseListActions(*context, name);
  const std::optional<CourseListAction> action = co_await std::move(sheet);
  if (!action || !context->mounted()) co_return;
  // The flows below start from this view model, which lives as long as the page that is still shown.
  QCoro::Task<void> next = *action == CourseListAction::rename ? renameCourse(courseId, std::move(name))
                                                                : deleteCourse(courseId, std::move(name));
  // Awaiting the chosen flow passes its exception on, so a failed rename or delete reaches the
  // runner of this flow.
  co_await std::move(next);
}

QCoro::Task<void> LecturesViewModel::renameCourse(qint64 courseId, QString name) {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<CourseActions> actions = read(courseActionsProvider);
  QCoro::Task<std::optional<QString>> dialog = showRenameCourseDialog(*context, name);
  const std::optional<QString> newName = co_await std::move(dialog);
  // Both sides are trimmed for the comparison, so turning "Algebra" into "Algebra " writes
  // nothing. A real change is passed on as the dialog returned it.
  if (!newName || newName->trimmed() == name.trimmed()) co_return;
  // A failure is not caught here: it ends the flow, whose runner shows its message.
  co_await actions->renameCourse(courseId, *newName);
}

QCoro::Task<void> LecturesViewModel::deleteCourse(qint64 courseId, QString name) {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<CourseActions> actions = read(courseActionsProvider);
  QCoro::Task<bool> confirmation = confirmDeleteCourse(*context, name);
  const bool confirmed = co_await std::move(confirmation);
  if (!confirmed) co_return;
  // Nothing here depends on the page, so a confirmed deletion goes ahead even if the page has
  // closed meanwhile.
  co_await actions->deleteCourse(courseId);
}
