#pragma once

#include "core/rx/view_model.h"
#include "models/course_quiz_stats.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One course card of the review tab: its statistics line, its due hint and whether "Start review" is
// enabled, following the course's quiz statistics and due count while it lives (an answer in a quiz
// session invalidates both, and the card follows without the page loading again). A due count that
// loads or failed counts as 0.
class ReviewCourseCardViewModel : public rx::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // A number in QML (whose numbers are doubles; ids stay far below 2^53).
  Q_PROPERTY(double courseId READ courseIdForQml WRITE setCourseIdFromQml NOTIFY courseIdChanged)
  Q_PROPERTY(QString statsLine READ statsLine NOTIFY cardChanged)
  Q_PROPERTY(QString dueText READ dueText NOTIFY cardChanged)
  Q_PROPERTY(bool dueHighlighted READ dueHighlighted NOTIFY cardChanged)
  Q_PROPERTY(bool canStart READ canStart NOTIFY cardChanged)

 public:
  explicit ReviewCourseCardViewModel(QObject* parent = nullptr);
  explicit ReviewCourseCardViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  double courseIdForQml() const { return double(courseId_); }
  void setCourseIdFromQml(double courseId) { setCourseId(qint64(courseId)); }

  const QString& statsLine() const { return statsLine_; }
  const QString& dueText() const { return dueText_; }
  bool dueHighlighted() const { return dueHighlighted_; }
  bool canStart() const { return canStart_; }

 signals:
  void courseIdChanged();
  void cardChanged();

 private:
  void watch();
  void update();

  qint64 courseId_ = -1;
  QString statsLine_;
  QString dueText_;
  bool dueHighlighted_ = false;
  bool canStart_ = false;
};
