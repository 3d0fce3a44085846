#pragma once

#include "data/schema/course_books_table.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The view model of the in-app reader of one material: the text of its local file (HTML reduced to
// text) as a list of pieces, one row each ("piece"), read, checked, decoded and cut once after the
// page's first frame off the UI thread, or the message saying why there is none; and the material's
// online address, opened in the browser.
class CourseBookReaderViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's argument: a whole number, anything else (absent, text) counting as -1.
  Q_PROPERTY(QVariant bookId READ bookIdValue WRITE setBookIdValue NOTIFY bookIdChanged)
  // The material's title, or "Reader" while it is not known.
  Q_PROPERTY(QString title READ title NOTIFY bookChanged)
  Q_PROPERTY(bool hasReadUrl READ hasReadUrl NOTIFY bookChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
  Q_PROPERTY(AsyncListModel* pieces READ pieces CONSTANT)
  Q_PROPERTY(QString error READ error NOTIFY contentChanged)

 public:
  explicit CourseBookReaderViewModel(QObject* parent = nullptr);
  explicit CourseBookReaderViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 bookId() const { return bookId_; }
  void setBookId(qint64 bookId);
  QVariant bookIdValue() const { return bookId_; }
  void setBookIdValue(const QVariant& bookId);
  QString title() const;
  bool hasReadUrl() const { return book_ && !book_->readUrl().isEmpty(); }
  bool loading() const { return loading_; }
  AsyncListModel* pieces() { return &pieces_; }
  // The pieces' texts in order.
  QStringList pieceTexts() const;
  QString error() const { return error_.value_or(QString()); }

  // Loads the text; only the first call does anything (the page calls it after its first frame).
  Q_INVOKABLE void load();
  // The app bar's button and "Open online": the material's read URL in the browser.
  Q_INVOKABLE void openReadUrl();
  Q_INVOKABLE void back();

  // The flows behind load() and openReadUrl(), for tests.
  QCoro::Task<void> loadText();
  QCoro::Task<void> openUrl(QString url);

 signals:
  void bookIdChanged();
  void bookChanged();
  void contentChanged();

 private:
  void listenToBook();
  void showPieces(QList<QVariantMap> rows);
  void showError(QString message);

  qint64 bookId_ = -1;
  bool started_ = false;
  std::optional<CourseBook> book_;
  bool loading_ = true;
  AsyncListModel pieces_;
  std::optional<QString> error_;
};
