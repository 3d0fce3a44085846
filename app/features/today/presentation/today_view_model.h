#pragma once

#include "features/today/presentation/today_content.h"
#include "shared/screen/screen_view_model.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The today page: the course list's state and what todayContent makes of it and of the due counts
// (a due map that loads or failed counts as empty), and the page's ways on: review, the course list, a
// course's hub, and pull-to-refresh.
class TodayViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The course list's state: loading (nothing to show yet) or its error message.
  Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
  Q_PROPERTY(QString error READ error NOTIFY contentChanged)
  Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY contentChanged)
  Q_PROPERTY(QString coursesSubtitle READ coursesSubtitle NOTIFY contentChanged)
  // The newest courses, each {id, name, subtitle}.
  Q_PROPERTY(QVariantList recentCourses READ recentCourses NOTIFY contentChanged)

 public:
  explicit TodayViewModel(QObject* parent = nullptr);
  explicit TodayViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  const QString& error() const { return error_; }
  const QString& reviewTitle() const { return content_.reviewTitle; }
  const QString& coursesSubtitle() const { return content_.coursesSubtitle; }
  QVariantList recentCourses() const;
  const TodayContent& content() const { return content_; }

  Q_INVOKABLE void openReview();
  Q_INVOKABLE void openCourses();
  Q_INVOKABLE void openCourse(qint64 courseId);
  // Pull-to-refresh: both providers load again; the page follows as they deliver.
  Q_INVOKABLE void refresh();

 signals:
  void contentChanged();

 private:
  void start();
  void recompute();

  bool loading_ = true;
  QString error_;
  TodayContent content_;
};
