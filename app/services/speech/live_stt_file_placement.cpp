#include "services/speech/live_stt_file_placement.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "services/speech/live_stt_file_download.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace live_stt_download {

QString unverifiedPathOf(const QString& target) { return target + QStringLiteral(".unverified"); }

LiveSttDownloadError::Cause refusalCause(LiveSttSourceKind kind) {
  return kind == LiveSttSourceKind::userSet ? LiveSttDownloadError::Cause::otherVersion
                                            : LiveSttDownloadError::Cause::damaged;
}

QCoro::Task<Placed> placeDownloadedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                        QString setting, bool canLoad, QString target) {
  struct Outcome {
    std::string failure;  // empty: placed
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
    Placed placed = Placed::inPlace;
  };
  auto place = [published, kind, canLoad, target]() -> Outcome {
    const QString part = target + QStringLiteral(".part");
    std::string mismatch;
    if (published) {
      QFile file(part);
      if (file.size() != published->bytes) {
        mismatch = std::to_string(file.size()) + " bytes instead of the published " + std::to_string(published->bytes);
      } else if (!published->sha256.isEmpty()) {
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file)) {
          return Outcome{"cannot read " + part.toStdString() + " to check it", LiveSttDownloadError::Cause::other};
        }
        if (digest.result().toHex() != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
      }
    }
    const std::string name = QFileInfo(target).fileName().toStdString();
    if (!mismatch.empty() && (kind == LiveSttSourceKind::fixedRevision || !canLoad)) {
      removePart(part);
      return Outcome{name + " is not the published file: " + mismatch, refusalCause(kind)};
    }
    const QString destination = mismatch.empty() ? target : unverifiedPathOf(target);
    QFile::remove(destination);
    if (!QFile::rename(part, destination)) return Outcome{"cannot move " + part.toStdString() + " into place"};
    QFile::remove(validatorPath(part));
    if (!mismatch.empty()) {
      qCInfo(lcSpeech).noquote() << QStringLiteral("[live-stt] %1 differs from the catalogue (%2); the recogniser's load decides")
                                        .arg(QString::fromStdString(name), QString::fromStdString(mismatch));
    }
    return Outcome{{}, LiveSttDownloadError::Cause::other, mismatch.empty() ? Placed::inPlace : Placed::awaitingLoad};
  };
  QCoro::Task<Outcome> placing = background::run(std::move(place));
  const Outcome outcome = co_await std::move(placing);
  if (!outcome.failure.empty()) {
    LiveSttDownloadError failure(outcome.failure, LiveSttDownloadError::Retry::futile, outcome.cause);
    if (outcome.cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings({setting});
    throw failure;
  }
  co_return outcome.placed;
}

qint64 fileBytesOnDisk(const QDir& folder, const QString& name) {
  const QString target = folder.filePath(name);
  for (const QString& whole : {target, unverifiedPathOf(target)}) {
    const QFileInfo info(whole);
    if (info.exists()) return info.size();
  }
  const QString part = target + QStringLiteral(".part");
  const QFileInfo info(part);
  return info.exists() && !readValidator(part).isEmpty() ? info.size() : 0;
}

}  // namespace live_stt_download
