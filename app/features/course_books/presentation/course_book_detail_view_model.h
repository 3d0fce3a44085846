#pragma once

#include "data/schema/course_books_table.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The view model of one material's detail: its title, its line (format, source, where it is kept), its
// description, and the ways on (the in-app reader, another application through the share sheet) and
// the delete flow, which goes back to the list.
class CourseBookDetailViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's argument: a whole number, anything else (absent, text) counting as -1.
  Q_PROPERTY(QVariant bookId READ bookIdValue WRITE setBookIdValue NOTIFY bookIdChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY bookChanged)
  Q_PROPERTY(QString error READ error NOTIFY bookChanged)
  // Loaded, and there is no such material (deleted meanwhile).
  Q_PROPERTY(bool missing READ missing NOTIFY bookChanged)
  Q_PROPERTY(bool hasBook READ hasBook NOTIFY bookChanged)
  Q_PROPERTY(QString title READ title NOTIFY bookChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY bookChanged)
  Q_PROPERTY(QString rationale READ rationale NOTIFY bookChanged)
  Q_PROPERTY(bool hasLocalFile READ hasLocalFile NOTIFY bookChanged)
  Q_PROPERTY(bool readable READ readable NOTIFY bookChanged)

 public:
  explicit CourseBookDetailViewModel(QObject* parent = nullptr);
  explicit CourseBookDetailViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 bookId() const { return bookId_; }
  void setBookId(qint64 bookId);
  QVariant bookIdValue() const { return bookId_; }
  void setBookIdValue(const QVariant& bookId);
  bool loading() const { return loading_; }
  QString error() const { return error_; }
  bool missing() const { return !loading_ && error_.isEmpty() && !book_; }
  bool hasBook() const { return book_.has_value(); }
  QString title() const;
  QString subtitle() const;
  QString rationale() const;
  bool hasLocalFile() const;
  // Has a local file the reader can show.
  bool readable() const;

  // "Read on device": the reader of this material.
  Q_INVOKABLE void read();
  // "Open in another app": the file handed to the share sheet.
  Q_INVOKABLE void openInOtherApp();
  // The app bar's delete button: asks, deletes and goes back.
  Q_INVOKABLE void deleteBook();
  Q_INVOKABLE void back();

  // The flows behind openInOtherApp() and deleteBook(), for tests.
  QCoro::Task<void> shareFile(CourseBook book);
  QCoro::Task<void> confirmAndDelete(CourseBook book);

 signals:
  void bookIdChanged();
  void bookChanged();

 private:
  void listenToBook();

  qint64 bookId_ = -1;
  bool loading_ = true;
  QString error_;
  std::optional<CourseBook> book_;
};
