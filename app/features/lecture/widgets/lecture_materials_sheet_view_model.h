#pragma once

#include "core/rx/async_value.h"
#include "data/schema/course_books_table.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The state of the lecture's materials sheet, which declares it: the materials ticked (the ones stored
// for the recording once they have been read), the course's materials as check rows, and the upload of
// further files into the course. Confirming is possible only once the stored choice has been read: a
// confirm before would erase it.
class LectureMaterialsSheetViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The sheet's inputs; the work starts once both are whole numbers.
  Q_PROPERTY(QVariant courseId READ courseIdAsVariant WRITE setCourseIdFromVariant NOTIFY inputsChanged)
  Q_PROPERTY(QVariant recordingId READ recordingIdAsVariant WRITE setRecordingIdFromVariant NOTIFY inputsChanged)

  // The stored choice has been read (and the ticks show it).
  Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
  // "loadFailed(error)" when the stored choice or the course's materials could not be read; else empty.
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  // The course's materials are still loading.
  Q_PROPERTY(bool materialsLoading READ materialsLoading NOTIFY stateChanged)
  // The course's materials, newest first, each {id, title, subtitle}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  // The ticked ids, also the confirm button's answer; a tick changes only these, not the rows.
  Q_PROPERTY(QVariantList tickedIds READ tickedIds NOTIFY tickedChanged)
  Q_PROPERTY(int tickedCount READ tickedCount NOTIFY tickedChanged)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY tickedChanged)
  Q_PROPERTY(bool canConfirm READ loaded NOTIFY stateChanged)
  Q_PROPERTY(bool uploading READ uploading NOTIFY stateChanged)

 public:
  explicit LectureMaterialsSheetViewModel(QObject* parent = nullptr);
  explicit LectureMaterialsSheetViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~LectureMaterialsSheetViewModel() override;

  void setInputs(qint64 courseId, qint64 recordingId);

  bool loaded() const { return loaded_; }
  QString errorText() const;
  bool materialsLoading() const;
  QVariantList rows() const;
  const QSet<qint64>& ticked() const { return ticked_; }
  int tickedCount() const { return int(ticked_.size()); }
  QString confirmLabel() const;
  bool uploading() const { return uploading_; }

  // Ticks an unticked material, unticks a ticked one.
  Q_INVOKABLE void toggle(const QVariant& id);
  // The picker for the course's materials; the new ones are ticked.
  Q_INVOKABLE void upload();
  QVariantList tickedIds() const;

 signals:
  void inputsChanged();
  void stateChanged();
  void rowsChanged();
  void tickedChanged();

 private:
  void maybeStart();
  QCoro::Task<void> loadSelection(qint64 recordingId);
  QCoro::Task<void> runUpload(qint64 courseId);

  QVariant courseIdAsVariant() const { return courseId_ >= 0 ? QVariant(courseId_) : QVariant(); }
  void setCourseIdFromVariant(const QVariant& id);
  QVariant recordingIdAsVariant() const { return recordingId_ >= 0 ? QVariant(recordingId_) : QVariant(); }
  void setRecordingIdFromVariant(const QVariant& id);

  qint64 courseId_ = -1;
  qint64 recordingId_ = -1;
  bool started_ = false;
  bool loaded_ = false;
  QString selectionError_;
  rx::AsyncValue<std::vector<CourseBook>> books_ = rx::AsyncValue<std::vector<CourseBook>>::loading();
  QSet<qint64> ticked_;
  bool uploading_ = false;
};
