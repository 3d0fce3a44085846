#include "features/lecture/presentation/lecture_audio_check.h"

#include "core/log_categories.h"
#include "features/lecture/presentation/lecture_detail_rules.h"

#include <QPointer>
#include <QTimer>

#include <exception>

LectureAudioCheck::LectureAudioCheck(Check check, Runner run, QObject* parent)
    : QObject(parent), check_(std::move(check)), runner_(std::move(run)) {}

void LectureAudioCheck::follow(const QString& audioPath, const QStringList& partPaths) {
  const QString signature = lecture_detail::audioSignature(audioPath, partPaths);
  if (signature_ == signature && available_) return;
  signature_ = signature;
  if (available_) {
    available_.reset();
    emit changed();
  }
  if (pending_ == signature) return;
  pending_ = signature;
  // After the change that asked for it has been delivered to everyone.
  QTimer::singleShot(0, this, [this, signature, audioPath, partPaths] { runner_(run(signature, audioPath, partPaths)); });
}

QCoro::Task<void> LectureAudioCheck::run(QString signature, QString audioPath, QStringList partPaths) {
  const QPointer<LectureAudioCheck> self(this);
  const Check check = check_;
  bool available = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> checking = check(std::move(audioPath), std::move(partPaths));
    available = co_await std::move(checking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (pending_ == signature) pending_.reset();
  if (failure) std::rethrow_exception(failure);
  // A result for a signature that has changed meanwhile is stale.
  if (signature_ != signature) co_return;
  available_ = available;
  emit changed();
  emit settled();
}

void LectureAudioCheck::set(std::optional<bool> available) {
  if (available_ == available) return;
  available_ = available;
  emit changed();
  emit settled();
}

void LectureAudioCheck::forget() {
  reset();
  emit changed();
  emit settled();
}

void LectureAudioCheck::reset() {
  available_.reset();
  signature_.reset();
  pending_.reset();
  mergeRepairTried_ = false;
}

void LectureAudioCheck::repairMergeOnce(const Recording& recording, std::shared_ptr<LectureWrites> writes) {
  // An audio path of this form names the single file of a merged lecture.
  if (mergeRepairTried_ || !recording.audioPath().contains(QLatin1String("merged_"))) return;
  mergeRepairTried_ = true;
  runner_(repairMerge(recording.id(), std::move(writes)));
}

QCoro::Task<void> LectureAudioCheck::repairMerge(qint64 recordingId, std::shared_ptr<LectureWrites> writes) {
  const QPointer<LectureAudioCheck> self(this);
  // What read the rows the mend changed reloads also when the page has closed meanwhile; only the check
  // waits for the page.
  try {
    QCoro::Task<bool> repairing = writes->repairMerge(recordingId);
    const bool repaired = co_await std::move(repairing);
    if (repaired && self) self->forget();
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] the repair of merged lecture" << recordingId
                                  << "failed:" << rx::errorText(std::current_exception());
  }
}
