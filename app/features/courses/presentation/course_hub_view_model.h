#pragma once

#include "data/schema/recordings_table.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The hub of one course: its name and newest lecture in the app bar, the figures (lectures, questions,
// materials, the knowledge map's nodes), the busy text of its AI job, and its lectures as rows {recordingId, title, subtitle,
// selected} (the subtitle with the probed length of the audio file, else the stored one). The flows: a
// new recording for the course, an audio file imported into it, the course preview generated, a lecture
// opened or renamed, the quiz scope sheet, the materials, and two or more lectures merged through select
// mode. Select mode, the selection and the merging flag live as long as the view model; a reload of the
// lectures keeps them.
class CourseHubViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's argument: a whole number, anything else (absent, text) counting as -1.
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY courseIdChanged)
  Q_PROPERTY(bool hasCourse READ hasCourse NOTIFY headerChanged)
  Q_PROPERTY(QString title READ title NOTIFY headerChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
  Q_PROPERTY(AsyncListModel* lectures READ lectures CONSTANT)
  Q_PROPERTY(int lectureCount READ lectureCount NOTIFY figuresChanged)
  Q_PROPERTY(int questionCount READ questionCount NOTIFY figuresChanged)
  Q_PROPERTY(int materialCount READ materialCount NOTIFY figuresChanged)
  Q_PROPERTY(int nodeCount READ nodeCount NOTIFY figuresChanged)
  Q_PROPERTY(bool quizTappable READ quizTappable NOTIFY figuresChanged)
  // The running AI job's text; empty while none runs.
  Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  // The lecture block's select mode and merge controls.
  Q_PROPERTY(bool selectMode READ selectMode NOTIFY selectionChanged)
  Q_PROPERTY(bool merging READ merging NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool mergeToggleShown READ mergeToggleShown NOTIFY figuresChanged)
  Q_PROPERTY(QString mergeToggleLabel READ mergeToggleLabel NOTIFY selectionChanged)
  Q_PROPERTY(bool mergeSelectedEnabled READ mergeSelectedEnabled NOTIFY selectionChanged)

 public:
  // An AI job of the course, run by run() with its busy text.
  using Job = std::function<QCoro::Task<void>()>;

  explicit CourseHubViewModel(QObject* parent = nullptr);
  explicit CourseHubViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  QVariant courseIdValue() const { return courseId_; }
  void setCourseIdValue(const QVariant& courseId);

  bool hasCourse() const { return courseName_.has_value(); }
  QString title() const;
  QString subtitle() const;
  AsyncListModel* lectures() { return &lectures_; }
  int lectureCount() const { return lectureList_ ? int(lectureList_->size()) : 0; }
  int questionCount() const { return questionCount_; }
  int materialCount() const { return materialCount_; }
  int nodeCount() const { return nodeCount_; }
  bool quizTappable() const;
  QString busyText() const { return busyText_.value_or(QString()); }
  bool busy() const { return busyText_.has_value(); }
  bool selectMode() const { return selectMode_; }
  bool merging() const { return merging_; }
  int selectedCount() const { return int(selected_.size()); }
  QList<qint64> selectedIds() const;
  bool mergeToggleShown() const;
  QString mergeToggleLabel() const;
  bool mergeSelectedEnabled() const;

  Q_INVOKABLE void back();
  Q_INVOKABLE void openLecture(qint64 recordingId);
  // "New recording": the recording screen for this course.
  Q_INVOKABLE void newRecording();
  // "Import audio": runs importAudio().
  Q_INVOKABLE void importAudioFile();
  // The quiz figure (from one question): the quiz scope sheet.
  Q_INVOKABLE void openQuiz();
  // The materials figure: the course's materials.
  Q_INVOKABLE void openMaterials();
  // The knowledge map's figure: the course's knowledge map.
  Q_INVOKABLE void openKnowledgeMap();
  // A row's menu entry "Rename".
  Q_INVOKABLE void renameLecture(qint64 recordingId);
  // The preview card's generate button: runs the preview generation with its busy text.
  Q_INVOKABLE void generatePreview();
  // The header's merge/cancel button: flips select mode and empties the selection (not while merging).
  Q_INVOKABLE void toggleSelectMode();
  // A row tapped or its box ticked in select mode: adds the lecture to the selection or removes it.
  Q_INVOKABLE void toggleSelected(qint64 recordingId);
  // "Merge selected": runs confirmMerge() (only when enabled).
  Q_INVOKABLE void mergeSelected();

  // The flows behind the operations, for tests.
  QCoro::Task<void> importAudio();
  QCoro::Task<void> rename(qint64 recordingId);
  QCoro::Task<void> run(QString busyText, Job job);
  QCoro::Task<void> confirmMerge();

 signals:
  void courseIdChanged();
  void headerChanged();
  void figuresChanged();
  void busyChanged();
  void selectionChanged();

 private:
  void listenToCourse();
  void showLectures();
  void watchDurations();
  std::optional<Recording> lectureWithId(qint64 recordingId) const;
  void setMerging(bool merging);
  void leaveSelectMode();

  qint64 courseId_ = -1;
  bool listening_ = false;
  std::optional<QString> courseName_;
  std::optional<std::vector<Recording>> lectureList_;
  int questionCount_ = 0;
  int materialCount_ = 0;
  int nodeCount_ = 0;
  std::optional<QString> busyText_;
  bool selectMode_ = false;
  bool merging_ = false;
  QSet<qint64> selected_;
  // Probed lengths by stored audio path; a path absent here counts as 0 until its probe answers.
  QHash<QString, int> probed_;
  std::map<QString, rx::Subscription> durationWatches_;
  AsyncListModel lectures_;
};
