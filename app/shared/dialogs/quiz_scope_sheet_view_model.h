#pragma once

#include "core/rx/view_model.h"
#include "models/quiz_scope.h"
#include "shared/screen/async_list_model.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The quiz scope sheet of one course: the lectures a quiz can be limited to (newest first) as rows
// {recordingId, title, subtitle, chosen}, the "All" box, the start button's label and enablement, and the
// answer the sheet closes with. Every lecture is chosen when the list first arrives; later lists keep
// the choice.
class QuizScopeSheetViewModel : public rx::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // A number in QML (whose numbers are doubles; ids stay far below 2^53).
  Q_PROPERTY(double courseId READ courseIdForQml WRITE setCourseIdFromQml NOTIFY courseIdChanged)
  // The list has no value yet (it loads, or it failed).
  Q_PROPERTY(bool loading READ loading NOTIFY sheetChanged)
  Q_PROPERTY(bool hasScopes READ hasScopes NOTIFY sheetChanged)
  Q_PROPERTY(AsyncListModel* lectures READ lectures CONSTANT)
  Q_PROPERTY(bool allChosen READ allChosen NOTIFY sheetChanged)
  Q_PROPERTY(QString startLabel READ startLabel NOTIFY sheetChanged)
  Q_PROPERTY(bool canStart READ canStart NOTIFY sheetChanged)

 public:
  explicit QuizScopeSheetViewModel(QObject* parent = nullptr);
  explicit QuizScopeSheetViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  double courseIdForQml() const { return double(courseId_); }
  void setCourseIdFromQml(double courseId) { setCourseId(qint64(courseId)); }

  bool loading() const { return !scopes_.has_value(); }
  bool hasScopes() const { return scopes_ && !scopes_->empty(); }
  AsyncListModel* lectures() { return &lectures_; }
  bool allChosen() const;
  QString startLabel() const;
  bool canStart() const;
  // The chosen recording ids in the order they were ticked.
  QList<qint64> chosen() const { return chosen_.value_or(QList<qint64>()); }

  // The "All" box: every offered lecture, or none.
  Q_INVOKABLE void setAllChosen(bool chosen);
  // A lecture's box.
  Q_INVOKABLE void setChosen(double recordingId, bool chosen);
  // What the start button closes the sheet with: the ids in tick order, or an empty list for the whole
  // course (no scope, or "All" ticked).
  Q_INVOKABLE QVariantList result() const;

 signals:
  void courseIdChanged();
  void sheetChanged();

 private:
  void watch();
  void show();

  qint64 courseId_ = -1;
  std::optional<std::vector<QuizScope>> scopes_;
  std::optional<QList<qint64>> chosen_;
  AsyncListModel lectures_;
};
