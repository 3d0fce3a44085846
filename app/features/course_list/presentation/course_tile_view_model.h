#pragma once

#include "core/rx/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// A course tile's line under the name, from the course's own lectures (courseTileLine; an empty list
// while they load or when they failed). It watches the lectures of `courseId` while it lives.
class CourseTileViewModel : public rx::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // A number in QML (whose numbers are doubles; ids stay far below 2^53).
  Q_PROPERTY(double courseId READ courseIdForQml WRITE setCourseIdFromQml NOTIFY courseIdChanged)
  Q_PROPERTY(QString line READ line NOTIFY lineChanged)

 public:
  explicit CourseTileViewModel(QObject* parent = nullptr);
  explicit CourseTileViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  double courseIdForQml() const { return double(courseId_); }
  void setCourseIdFromQml(double courseId) { setCourseId(qint64(courseId)); }
  const QString& line() const { return line_; }

 signals:
  void courseIdChanged();
  void lineChanged();

 private:
  void watch();
  void update();

  qint64 courseId_ = -1;
  QString line_;
};
