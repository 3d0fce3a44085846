/*
 * Decides what becomes of a downloaded part file and of a model file already on disk.
 * placeDownloadedFile moves a part to its target, sets it aside for the recogniser's load to
 * judge, or refuses it. keepVerifiedFile and placeVerifiedFile are the stricter pair and share a
 * LiveSttVerifiedRecord: the first decides whether the existing file stays, the second accepts a
 * new one only with a matching published SHA-256. The disk work runs through background::run and
 * returns its result as a value; the coroutine throws only after awaiting it.
 */
#include "services/speech/live_stt_file_placement.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "services/speech/live_stt_file_download.h"
#include "services/speech/live_stt_verified_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <string>

#include <fcntl.h>
#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace live_stt_download {

QString unverifiedPathOf(const QString& target) { return target + QStringLiteral(".unverified"); }

// An address set by hand may serve another version, so a mismatch there is otherVersion; the same
// mismatch from any other source counts as damage.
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
    // With nothing published the mismatch stays empty and the part goes to its target. The size is
    // compared first, which spares the hashing: 900 bytes on disk against 1000 published is
    // already a mismatch. An entry without a hash is judged by size alone.
    if (published) {
      QFile file(part);
      if (file.size() != published->bytes) {
        mismatch = std::to_string(file.size()) + " bytes instead of the published " + std::to_string(published->bytes);
      } else if (!published->sha256.isEmpty()) {
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file)) {
          return Outcome{"cannot read " + part.toStdString() + " to check it", LiveSttDownloadError::Cause::other};
        }
        // toHex() gives lower-case digits, so the published hash is lowered before the comparison.
        if (digest.result().toHex() != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
      }
    }
    const std::string name = QFileInfo(target).fileName().toStdString();
    // A fixed revision must match exactly. Other sources get a second chance, but only when a load
    // can be tried to judge the file.
    if (!mismatch.empty() && (kind == LiveSttSourceKind::fixedRevision || !canLoad)) {
      removePart(part);
      return Outcome{name + " is not the published file: " + mismatch, refusalCause(kind)};
    }
    // A differing "tokens.txt" becomes "tokens.txt.unverified", so the plain name is not given to
    // a file that still awaits its load.
    const QString destination = mismatch.empty() ? target : unverifiedPathOf(target);
    // QFile::rename does not overwrite, so a file left at the destination has to go first.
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
    // WorkerBackendFactory::ensureModel remembers these settings to hold back the same download
    // next time.
    if (outcome.cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings({setting});
    throw failure;
  }
  co_return outcome.placed;
}

// The first match wins: the target, then its unverified sibling, then the part. With a target of
// 500 bytes and a part of 200 the answer is 500. A part without a validator counts as 0.
qint64 fileBytesOnDisk(const QDir& folder, const QString& name, bool sharedFolder) {
  const QString target = folder.filePath(name);
  for (const QString& whole : {target, unverifiedPathOf(target)}) {
    const QFileInfo info(whole);
    if (info.exists()) return info.size();
  }
  const QString part = partOf(target, sharedFolder);
  const QFileInfo info(part);
  return info.exists() && !readValidator(part).isEmpty() ? info.size() : 0;
}

// Returns true when the file stays in use and false when the name is free for a download; a file
// that is still there after the attempt to remove it makes the call throw.
QCoro::Task<bool> keepVerifiedFile(std::optional<LiveSttPublishedFile> published, QString target, bool ownOnly,
                                   std::shared_ptr<LiveSttVerifiedRecord> record) {
  auto keep = [published, target, ownOnly, record]() -> std::optional<bool> {
    LiveSttCheckedFile checked = liveSttCheckFile(target, published, *record);
#if !defined(Q_OS_WIN)
    // This account's own file from a version that made it writable by every user: made its alone, then
    // looked at again.
    if (checked.check == LiveSttFileCheck::othersMayWrite && liveSttOwnedHere(checked.stamp) &&
        ::chmod(QFile::encodeName(target).constData(), 0644) == 0) {
      // The chmod alters the file's change time, so the earlier stamp no longer describes it.
      checked = liveSttCheckFile(target, published, *record);
    }
#endif
    if (checked.check == LiveSttFileCheck::missing) return false;
    // With `ownOnly`, a verified file of another account is not enough and falls through to the
    // removal.
    if (checked.check == LiveSttFileCheck::verified && (!ownOnly || liveSttOwnedHere(checked.stamp))) return true;
    // Not to be used: removed (a link as a link) when the folder lets this account.
    QFile::remove(target);
    // The result of the removal is not read; a fresh look at the name tells whether it is still
    // taken.
    if (!liveSttFileStamp(target)) return false;
    return std::nullopt;
  };
  QCoro::Task<std::optional<bool>> keeping = background::run(std::move(keep));
  const std::optional<bool> kept = co_await std::move(keeping);
  if (!kept) throw liveSttForeignFileError(target);
  co_return *kept;
}

QCoro::Task<void> placeVerifiedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                    QString setting, QString target, std::shared_ptr<LiveSttVerifiedRecord> record) {
  struct Outcome {
    std::string failure;  // empty: placed
    LiveSttDownloadError::Retry retry = LiveSttDownloadError::Retry::futile;
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
  };
  auto place = [published, kind, target, record]() -> Outcome {
    const QString part = partOf(target, true);
    const std::string name = QFileInfo(target).fileName().toStdString();
    // Worth a retry, unlike a hash mismatch: a new download may arrive undisturbed.
    const Outcome notThisDownloads{name + ": the downloaded file was changed or replaced before it was checked",
                                   LiveSttDownloadError::Retry::worthIt};
#if defined(Q_OS_WIN)
    const int fd = liveSttOpenPlainFile(part, _O_RDONLY);
#else
    const int fd = liveSttOpenPlainFile(part, O_RDONLY);
#endif
    if (fd < 0) {
      removePart(part);
      return notThisDownloads;
    }
    // Closes the descriptor on every return. It stays open through the rename, so the moved file
    // can still be compared with the one that was hashed.
    struct Closer {
      int fd;
      ~Closer() {
#if defined(Q_OS_WIN)
        ::_close(fd);
#else
        ::close(fd);
#endif
      }
    } closer{fd};
#if !defined(Q_OS_WIN)
    // Nobody but this account writes it from here on; what it holds is hashed through this descriptor.
    struct stat opened {};
    // A link count of 1 rules out a second name for the same file. The second fstat comes after
    // fchmod because the mode change moves the change time, and `opened` is the baseline for the
    // comparison after hashing.
    if (::fstat(fd, &opened) != 0 || opened.st_uid != ::geteuid() || opened.st_nlink != 1 || ::fchmod(fd, 0644) != 0 ||
        ::fstat(fd, &opened) != 0) {
      removePart(part);
      return notThisDownloads;
    }
    // Device and inode identify the file; size and the two times reveal a change. Times are joined
    // into nanoseconds: 2 s and 5 ns give 2000000005.
    const auto stampOf = [](const struct stat& info) {
      return QStringLiteral("%1:%2:%3:%4:%5")
          .arg(info.st_dev)
          .arg(info.st_ino)
          .arg(info.st_size)
          .arg(qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec)
          .arg(qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec);
    };
#endif
    std::string mismatch;
    QByteArray sha256;
    // Stricter than placeDownloadedFile: without a published hash the file is refused, not left
    // for a load to judge.
    if (!published || published->sha256.isEmpty()) {
      mismatch = "nothing is published to check it against";
    } else {
      sha256 = liveSttSha256OfDescriptor(fd);
      record->noteHashed();
      if (sha256.isEmpty()) return Outcome{"cannot read " + part.toStdString() + " to check it"};
      if (sha256 != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
    }
#if !defined(Q_OS_WIN)
    struct stat hashed {};
    // A write during the hashing shows up in the size or times, and the hash might then describe
    // content that is no longer there.
    if (::fstat(fd, &hashed) != 0 || stampOf(hashed) != stampOf(opened)) {
      removePart(part);
      return notThisDownloads;
    }
#endif
    if (!mismatch.empty()) {
      removePart(part);
      return Outcome{name + " is not the published file: " + mismatch, LiveSttDownloadError::Retry::futile,
                     refusalCause(kind)};
    }
    // The target name must be free here, since QFile::rename refuses an existing one;
    // keepVerifiedFile returning false establishes that.
    if (!QFile::rename(part, target)) {
      removePart(part);
      return Outcome{"cannot move " + part.toStdString() + " into place"};
    }
    QFile::remove(validatorPath(part));
    // The name must now hold the file that was hashed (nothing swapped in between the hash and the move).
    const std::optional<LiveSttFileStamp> named = liveSttFileStamp(target);
#if defined(Q_OS_WIN)
    if (!named) return notThisDownloads;
    record->remember(*named, sha256);
#else
    struct stat moved {};
    // Compared with a fresh fstat, not with `opened`, because the rename itself can move the
    // change time.
    if (!named || ::fstat(fd, &moved) != 0 || named->device != quint64(moved.st_dev) ||
        named->inode != quint64(moved.st_ino) || named->changedNs !=
            qint64(moved.st_ctim.tv_sec) * 1'000'000'000 + moved.st_ctim.tv_nsec) {
      // Only a file this account owns is taken away again; another account's is left alone.
      if (named && liveSttOwnedHere(*named)) QFile::remove(target);
      return notThisDownloads;
    }
    // The stamp was taken after the move, so it describes the file under its final name.
    record->remember(*named, sha256);
#endif
    return Outcome{};
  };
  QCoro::Task<Outcome> placing = background::run(std::move(place));
  const Outcome outcome = co_await std::move(placing);
  if (!outcome.failure.empty()) {
    LiveSttDownloadError failure(outcome.failure, outcome.retry, outcome.cause);
    if (outcome.cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings({setting});
    throw failure;
  }
}

}  // namespace live_stt_download
