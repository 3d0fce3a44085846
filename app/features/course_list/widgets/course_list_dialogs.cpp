/*
 * Shows the course list's dialogs through the view's dialog port and turns their answers into
 * typed results. Each coroutine fills a request, awaits the port's task and passes a missing
 * answer on as nothing, or as false for the delete confirmation. The create dialog and the actions
 * sheet are named QML views that answer with a variant, so their answers are checked here, while
 * renaming and deleting use the port's own text and confirm requests.
 */
#include "features/course_list/widgets/course_list_dialogs.h"

#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"

#include <QJSValue>
#include <QVariantMap>

// Only the name is required: "  Algebra " becomes "Algebra", while "   " trims to empty and gives
// no draft, whatever the other two texts hold.
std::optional<CourseDraft> courseDraftFrom(const QString& name, const QString& professor, const QString& syllabus) {
  const QString trimmedName = name.trimmed();
  if (trimmedName.isEmpty()) return std::nullopt;
  return CourseDraft{trimmedName, professor.trimmed(), syllabus.trimmed()};
}

std::optional<CourseDraft> courseDraftFromAnswer(const QVariant& answer) {
  // From QML the object arrives as a script value.
  const QVariant value = answer.metaType() == QMetaType::fromType<QJSValue>() ? answer.value<QJSValue>().toVariant() : answer;
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  // A missing key reads as an empty text, so an object without a name gives no draft, and one
  // without a professor or syllabus gives a draft with that text empty.
  const QVariantMap fields = value.toMap();
  return courseDraftFrom(fields.value(QStringLiteral("name")).toString(),
                         fields.value(QStringLiteral("professor")).toString(),
                         fields.value(QStringLiteral("syllabus")).toString());
}

QCoro::Task<std::optional<CourseDraft>> showCreateCourseDialog(const ViewContext& context) {
  // The port is kept for as long as the dialog is open, even when the view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  NamedViewRequest request;
  request.name = QString::fromLatin1(kCreateCourseDialog);
  // Made in a statement of its own: the by-value request must not be built inside the co_await
  // (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QVariant>> shown = dialogs->dialog(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return std::nullopt;
  co_return courseDraftFromAnswer(*answer);
}

QCoro::Task<std::optional<CourseListAction>> showCourseListActions(const ViewContext& context, QString name) {
  // The context is used only before the wait, so the caller's reference need not outlive it.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  NamedViewRequest request;
  request.name = QString::fromLatin1(kCourseListActionsSheet);
  request.arguments = QVariantMap{{QStringLiteral("name"), name}};
  QCoro::Task<std::optional<QVariant>> shown = dialogs->sheet(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer) co_return std::nullopt;
  const QString action = answer->toString();
  // These two words are the sheet's side of the contract; any other answer counts as dismissed.
  if (action == QLatin1String("rename")) co_return CourseListAction::rename;
  if (action == QLatin1String("delete")) co_return CourseListAction::remove;
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> showRenameCourseDialog(const ViewContext& context, QString name) {
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  TextInputRequest request;
  request.title = t.editCourseName();
  request.label = t.courseName();
  request.initialText = std::move(name);
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.save();
  request.emptyError = t.enterCourseName();
  request.maxLength = kCourseNameMaxLength;
  QCoro::Task<std::optional<QString>> answer = dialogs->textInput(std::move(request));
  // Handed on as the port gives it, with no trimming or blank check here, unlike the create
  // dialog's texts.
  co_return co_await std::move(answer);
}

QCoro::Task<bool> confirmDeleteCourse(const ViewContext& context, QString name) {
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  ConfirmDialogRequest request;
  request.title = t.deleteNamedConfirm(l10n::displayText(name));
  request.body = t.deleteCourseBody2();
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.deleteLabel();
  // A filled button of the theme's colour, not a red one.
  request.destructive = false;
  QCoro::Task<std::optional<bool>> answer = dialogs->confirm(std::move(request));
  const std::optional<bool> confirmed = co_await std::move(answer);
  // A dialog closed without an answer gives no value, which counts as a refusal.
  co_return confirmed.value_or(false);
}
