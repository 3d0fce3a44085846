#pragma once

#include "data/schema/course_books_table.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The view model of a course's materials list: the app bar's title (the course's name and "Related
// materials"), the materials as tiles, the busy text of a running upload, and the upload and delete flows.
//
// Material rows: bookId, courseId, title, subtitle, hasLocalFile.
class CourseBooksViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's argument: a whole number, anything else (absent, text) counting as -1.
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY courseIdChanged)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(AsyncListModel* books READ books CONSTANT)
  Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit CourseBooksViewModel(QObject* parent = nullptr);
  explicit CourseBooksViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  QVariant courseIdValue() const { return courseId_; }
  void setCourseIdValue(const QVariant& courseId);
  QString title() const;
  AsyncListModel* books() { return &books_; }
  QString busyText() const;
  bool busy() const;

  // The upload button: picks files and imports them into the course (nothing while an import runs).
  Q_INVOKABLE void upload();
  // A tap on a tile: the material's detail.
  Q_INVOKABLE void openBook(qint64 bookId);
  // The tile menu's delete entry: asks, then deletes.
  Q_INVOKABLE void deleteBook(qint64 bookId);
  Q_INVOKABLE void back();

  // The flows behind upload() and deleteBook(), for tests.
  QCoro::Task<void> uploadFiles();
  QCoro::Task<void> confirmAndDelete(CourseBook book);

 signals:
  void courseIdChanged();
  void titleChanged();
  void busyChanged();

 private:
  void listenToCourse();
  std::optional<CourseBook> bookWithId(qint64 bookId) const;

  qint64 courseId_ = -1;
  std::optional<QString> courseName_;
  std::vector<CourseBook> shown_;
  AsyncListModel books_;
};
