#pragma once

#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The course list tab: every course, newest first, as rows {courseId, name, accent}, and the flows that add,
// rename and delete a course. A failed create is reported (`addFailed`); a failed rename or delete ends
// its flow with the failure's message as a plain snack (the flow runner's report).
class LecturesViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AsyncListModel* courses READ courses CONSTANT)

 public:
  explicit LecturesViewModel(QObject* parent = nullptr);
  explicit LecturesViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  AsyncListModel* courses() { return &courses_; }

  // A tap on a course: its hub.
  Q_INVOKABLE void openCourse(qint64 courseId);
  // The floating button: runs createCourse.
  Q_INVOKABLE void addCourse();
  // A long press on a course: runs onCourseLongPress.
  Q_INVOKABLE void courseLongPressed(qint64 courseId, const QString& name);

  // The create dialog, then the new course's row and its hub (or the `addFailed` snack).
  QCoro::Task<void> createCourse();
  // The sheet of the course's actions, then the rename or the delete flow.
  QCoro::Task<void> onCourseLongPress(qint64 courseId, QString name);
  // The rename dialog; a name equal to the current one after trimming writes nothing.
  QCoro::Task<void> renameCourse(qint64 courseId, QString name);
  // The delete confirmation; only its confirm button deletes.
  QCoro::Task<void> deleteCourse(qint64 courseId, QString name);

 private:
  void start();

  AsyncListModel courses_;
};
