#pragma once

#include "data/app_database.h"
#include "models/lecture_writes.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The audio of the lecture shown on its page: whether a file of it exists, checked once per audio
// signature (the recording's audio path and its parts' paths, lecture_detail::audioSignature), and the
// mend of an incompletely merged lecture. A check starts after the change that asked for it has been
// delivered to everyone; changes during a check do not start the same check again, and a result for a
// signature that has changed meanwhile is dropped.
class LectureAudioCheck : public QObject {
  Q_OBJECT

 public:
  // Whether a file exists: the recording's audio path, else any of its parts' paths.
  using Check = std::function<QCoro::Task<bool>(QString audioPath, QStringList partPaths)>;
  // Runs a check as a flow of the page (a failure is the page's to show).
  using Runner = std::function<void(QCoro::Task<void>)>;

  LectureAudioCheck(Check check, Runner run, QObject* parent);

  // None until the first check of the current signature has ended.
  std::optional<bool> available() const { return available_; }
  const std::optional<QString>& signature() const { return signature_; }

  // Checks the audio of the shown data unless its signature has a result or a check of it is scheduled.
  void follow(const QString& audioPath, const QStringList& partPaths);
  // Sets the result at once (false after the audio file was deleted); the next signature checks anew.
  void set(std::optional<bool> available);
  // Forgets the result, so that the next `follow` checks at once.
  void forget();
  // Forgets everything without a signal: another lecture is shown.
  void reset();

  // Once per lecture shown, for a merged lecture (its audio path names a merged file): mends it when its
  // audio is shorter than its length (LectureWrites::repairMerge), then checks its audio anew. Nobody
  // waits for the mend and its failure is no news for the student: it is only logged.
  void repairMergeOnce(const Recording& recording, std::shared_ptr<LectureWrites> writes);
  bool mergeRepairTried() const { return mergeRepairTried_; }

 signals:
  // The result changed (also to "not known").
  void changed();
  // A result arrived, was set or was forgotten: what depends on it may run.
  void settled();

 private:
  QCoro::Task<void> run(QString signature, QString audioPath, QStringList partPaths);
  QCoro::Task<void> repairMerge(qint64 recordingId, std::shared_ptr<LectureWrites> writes);

  Check check_;
  Runner runner_;
  std::optional<bool> available_;
  std::optional<QString> signature_;
  // The signature whose check has been scheduled and has not ended.
  std::optional<QString> pending_;
  bool mergeRepairTried_ = false;
};
