#pragma once

#include "services/ai/course_preview_result.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The course preview card of the hub: the stored preview of the course (none when it cannot be read),
// the professor and syllabus it was made from, and the dialog that edits those two. The generation is
// the hub's; the card only reports the button and is told whether a job runs (`busy`).
class CoursePreviewViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The course: a whole number, anything else counting as -1.
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY courseIdChanged)
  Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged)
  Q_PROPERTY(QString overview READ overview NOTIFY previewChanged)
  Q_PROPERTY(QStringList prepPoints READ prepPoints NOTIFY previewChanged)
  // The units, each {title, prep}.
  Q_PROPERTY(QVariantList modules READ modules NOTIFY previewChanged)
  Q_PROPERTY(QString generateLabel READ generateLabel NOTIFY previewChanged)
  Q_PROPERTY(QString metaLine READ metaLine NOTIFY courseChanged)
  Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY courseChanged)

 public:
  explicit CoursePreviewViewModel(QObject* parent = nullptr);
  explicit CoursePreviewViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  QVariant courseIdValue() const { return courseId_; }
  void setCourseIdValue(const QVariant& courseId);
  bool hasPreview() const { return preview_.has_value(); }
  QString overview() const;
  QStringList prepPoints() const;
  QVariantList modules() const;
  QString generateLabel() const;
  QString metaLine() const;
  QString sourceLine() const;
  const QString& professor() const { return professor_; }
  const QString& syllabus() const { return syllabus_; }

  // "Edit professor / syllabus": runs editMeta().
  Q_INVOKABLE void openMetaDialog();

  // The edit dialog with the stored professor and syllabus; on save, both texts are written (empty ones
  // clear the values).
  QCoro::Task<void> editMeta();

 signals:
  void courseIdChanged();
  void previewChanged();
  void courseChanged();

 private:
  void listenToCourse();

  qint64 courseId_ = -1;
  bool listening_ = false;
  QString professor_;
  QString syllabus_;
  std::optional<CoursePreviewResult> preview_;
};

// The module path of the professor and syllabus dialog.
inline constexpr char kCoursePreviewMetaDialog[] = "features/courses/widgets/CoursePreviewMetaDialog.qml";

// The dialog's answer on save: {professor, syllabus} as typed; nothing for any other answer.
std::optional<std::pair<QString, QString>> coursePreviewMetaFromAnswer(const QVariant& answer);
