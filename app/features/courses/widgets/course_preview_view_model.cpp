/*
 * Keeps the preview card in step with one course and runs the dialog that edits its professor and
 * syllabus. Choosing a course clears the fields and starts two listeners, one on the course list
 * and one on the stored preview; they fill the fields, from which the getters work out their
 * values on each call, and the signals tell QML to ask again. An edit goes to CourseActions and
 * does not touch the fields, which change only through the listeners or a new choice of course.
 */
#include "features/courses/widgets/course_preview_view_model.h"

#include "features/courses/providers/course_hub_providers.h"
#include "features/courses/widgets/course_preview_rules.h"
#include "models/course_actions.h"
#include "models/course_providers.h"

#include <QJSValue>
#include <QVariantMap>

std::optional<std::pair<QString, QString>> coursePreviewMetaFromAnswer(const QVariant& answer) {
  // From QML the object arrives as a script value.
  const QVariant value =
      answer.metaType() == QMetaType::fromType<QJSValue>() ? answer.value<QJSValue>().toVariant() : answer;
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap fields = value.toMap();
  // A missing key is not refused: the map returns an invalid value, whose text is empty. An answer
  // with only professor "A" therefore gives ("A", "") and clears the syllabus.
  return std::pair{fields.value(QStringLiteral("professor")).toString(),
                   fields.value(QStringLiteral("syllabus")).toString()};
}

CoursePreviewViewModel::CoursePreviewViewModel(QObject* parent) : ScreenViewModel(parent) {}

CoursePreviewViewModel::CoursePreviewViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

void CoursePreviewViewModel::setCourseId(qint64 courseId) {
  // The id starts at -1, so comparing ids alone would ignore a first call with -1 and never start
  // the listeners; the flag lets that call through.
  if (listening_ && courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  listenToCourse();
}

void CoursePreviewViewModel::setCourseIdValue(const QVariant& courseId) {
  bool isNumber = false;
  // A value that cannot be converted, such as the text "abc", leaves the flag false and selects
  // course -1.
  const qint64 id = courseId.toLongLong(&isNumber);
  setCourseId(isNumber ? id : -1);
}

void CoursePreviewViewModel::listenToCourse() {
  // The old listeners go before the fields are cleared, so a late value for the previous course
  // cannot fill the fields of the new one.
  stopListening();
  listening_ = true;
  professor_.clear();
  syllabus_.clear();
  preview_.reset();
  const qint64 courseId = courseId_;
  const rx::ListenOptions now{.fireImmediately = true, .onError = {}};
  listen(
      coursesListProvider,
      [this, courseId](const rx::AsyncValue<std::vector<Course>>& courses) {
        const Course* course = courseIn(courses, courseId);
        // When no course can be found in the value, the texts already shown stay as they are.
        if (course == nullptr) return;
        // The list covers all courses, so a change to another course, or to another field of this
        // one, arrives here too and must not signal a change.
        if (course->professorName() == professor_ && course->syllabusText() == syllabus_) return;
        professor_ = course->professorName();
        syllabus_ = course->syllabusText();
        emit courseChanged();
      },
      now);
  // While the preview loads or failed, the card shows none and offers to generate one.
  listen(
      coursePreviewProvider(courseId),
      [this](const rx::AsyncValue<std::optional<CoursePreview>>& value) {
        // An error counts as no row even if the value still carries an earlier one. The row is
        // then null both on failure and before anything has arrived, and the check below separates
        // the two: a failure goes on and clears the card, while loading returns early.
        const std::optional<CoursePreview>* row = value.hasError() ? nullptr : value.valueOrNull();
        std::optional<CoursePreviewResult> preview;
        if (row != nullptr && row->has_value()) preview = course_preview::parse((*row)->previewJson());
        // A reload keeps what is shown until the new value is there.
        if (row == nullptr && !value.hasError()) return;
        // A stored row that was rewritten but reads as an equal preview, for example with only a
        // new time, does not refresh the card.
        if (preview == preview_) return;
        preview_ = std::move(preview);
        emit previewChanged();
      },
      now);
  // Emitted even if the listeners have already signalled. They compare with the cleared fields, so
  // a new course without professor, syllabus or preview would signal nothing, and QML would go on
  // showing the previous course's texts.
  emit courseChanged();
  emit previewChanged();
}

QString CoursePreviewViewModel::overview() const { return preview_ ? preview_->overview : QString(); }

QStringList CoursePreviewViewModel::prepPoints() const { return preview_ ? preview_->prepPoints : QStringList(); }

QVariantList CoursePreviewViewModel::modules() const {
  QVariantList modules;
  if (!preview_) return modules;
  for (const CoursePreviewModule& module : preview_->modules) {
    modules.append(QVariantMap{{QStringLiteral("title"), module.title}, {QStringLiteral("prep"), module.prep}});
  }
  return modules;
}

QString CoursePreviewViewModel::generateLabel() const { return course_preview::generateLabel(hasPreview()); }

QString CoursePreviewViewModel::metaLine() const { return course_preview::metaLine(professor_, syllabus_); }

QString CoursePreviewViewModel::sourceLine() const { return course_preview::sourceLine(syllabus_); }

void CoursePreviewViewModel::openMetaDialog() { runFlow(editMeta()); }

QCoro::Task<void> CoursePreviewViewModel::editMeta() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<CourseActions> actions = read(courseActionsProvider);
  // The id is copied before the first suspension because the card may be given another course
  // while the dialog is open; the answer still belongs to the course the dialog was opened for.
  const qint64 courseId = courseId_;
  // The port is kept for as long as the dialog is open, even when the view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  NamedViewRequest request;
  request.name = QString::fromLatin1(kCoursePreviewMetaDialog);
  request.arguments = QVariantMap{{QStringLiteral("professor"), professor_}, {QStringLiteral("syllabus"), syllabus_}};
  QCoro::Task<std::optional<QVariant>> shown = dialogs->dialog(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  // A dialog closed without an answer, or with one that is not a map, writes nothing.
  if (!answer) co_return;
  const std::optional<std::pair<QString, QString>> meta = coursePreviewMetaFromAnswer(*answer);
  if (!meta) co_return;
  // A failure here reaches the flow's handler, which logs it and shows its text while the hub is shown.
  co_await actions->updateCourseMeta(courseId, meta->first, meta->second);
}
