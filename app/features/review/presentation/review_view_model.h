#pragma once

#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QtQml/qqmlregistration.h>

// The review tab: every course as a row {courseId, name}, in the course list's order, and the way into a
// quiz: the scope sheet of a course, then its quiz session. Each card's numbers come from its own
// ReviewCourseCardViewModel.
class ReviewViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AsyncListModel* courses READ courses CONSTANT)

 public:
  explicit ReviewViewModel(QObject* parent = nullptr);
  explicit ReviewViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  AsyncListModel* courses() { return &courses_; }

  // A card's "Start review": the scope sheet, then the quiz.
  Q_INVOKABLE void startReview(qint64 courseId);

 private:
  void start();

  AsyncListModel courses_;
};
