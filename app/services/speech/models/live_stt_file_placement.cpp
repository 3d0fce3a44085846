/*
 * Turns a complete part file into a model file by comparing it with the published size and SHA-256
 * and then renaming it. placeDownloadedFile works by path and can park a differing file for the
 * recogniser, while placeVerifiedFile checks and names one file it holds open and drops one that
 * differs. Each coroutine hands its blocking file work to background::run as a lambda over copied
 * arguments, gets a plain result back and only then throws. In an account's own folder keepOwnFile
 * has to free the name first, since placeVerifiedFile does not replace a file that has it.
 */
#include "services/speech/models/live_stt_file_placement.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/live_stt_file_stamp.h"

#include <QFile>
#include <QFileInfo>

#include <string>

#include <fcntl.h>
#if defined(Q_OS_WIN)
#include "live_stt/model_file_placement_win32.h"

#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace live_stt_download {

QString unverifiedPathOf(const QString& target) { return target + QStringLiteral(".unverified"); }

// Only a user-set address yields otherVersion, the one cause to which both placing coroutines
// attach the preference key of the address.
LiveSttDownloadError::Cause refusalCause(LiveSttSourceKind kind) {
  return kind == LiveSttSourceKind::userSet ? LiveSttDownloadError::Cause::otherVersion
                                            : LiveSttDownloadError::Cause::damaged;
}

QCoro::Task<Placed> placeDownloadedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                        QString setting, bool canLoad, QString target) {
  // Carries a failure out of the background work as a value, so that the error is built and thrown
  // by the coroutine after the wait.
  struct Outcome {
    std::string failure;  // empty: placed
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
    Placed placed = Placed::inPlace;
  };
  auto place = [published, kind, canLoad, target]() -> Outcome {
    const QString part = target + QStringLiteral(".part");
    std::string mismatch;
    // With nothing published the mismatch stays empty and the file takes its name as it is; with a
    // size but no digest, the size alone decides.
    if (published) {
      const qint64 size = QFileInfo(part).size();
      // The size goes first because it spares hashing a file that cannot match: 990 bytes on disk
      // against 1000 published is already a mismatch. A missing part file has size 0 here.
      if (size != published->bytes) {
        mismatch = std::to_string(size) + " bytes instead of the published " + std::to_string(published->bytes);
      } else if (!published->sha256.isEmpty()) {
        model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(part, false);
        const QByteArray sha256 = liveSttSha256Of(reader);
        if (sha256.isEmpty()) {
          return Outcome{"cannot read " + part.toStdString() + " to check it", LiveSttDownloadError::Cause::other};
        }
        // Only the published digest is lowered, so one written in capitals still matches.
        if (sha256 != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
      }
    }
    const std::string name = QFileInfo(target).fileName().toStdString();
    // A fixed revision is refused even when a load is possible; the other kinds are refused only
    // when no load could judge the file.
    if (!mismatch.empty() && (kind == LiveSttSourceKind::fixedRevision || !canLoad)) {
      removePart(part);
      return Outcome{name + " is not the published file: " + mismatch, refusalCause(kind)};
    }
    const QString destination = mismatch.empty() ? target : unverifiedPathOf(target);
    // QFile::rename does not overwrite, so a file left under the destination name would make the
    // move fail.
    QFile::remove(destination);
    if (!QFile::rename(part, destination)) return Outcome{"cannot move " + part.toStdString() + " into place"};
    // The validator describes a part file that has just moved away; it goes only after the rename
    // succeeded.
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

qint64 fileBytesOnDisk(const QDir& folder, const QString& name, bool sharedFolder) {
  const QString target = folder.filePath(name);
  // The first whole file found decides: with no file under the name, 700 bytes waiting unverified
  // and a 300-byte part file, the answer is 700.
  for (const QString& whole : {target, unverifiedPathOf(target)}) {
    const QFileInfo info(whole);
    if (info.exists()) return info.size();
  }
  const QString part = partOf(target, sharedFolder);
  const QFileInfo info(part);
  return info.exists() && !readValidator(part).isEmpty() ? info.size() : 0;
}

QCoro::Task<bool> keepOwnFile(std::optional<LiveSttPublishedFile> published, QString target) {
  // The result has three states: true keeps the file, false means the name is free, and no value
  // means something is still there after the attempt to remove it.
  auto keep = [published, target]() -> std::optional<bool> {
    model_trust::PathCheck check;
    const model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(target, true, &check);
    // The verdict alone does not settle that the name is free: the stamp looks at a link as
    // itself, so a dangling link goes on to the removal below.
    if (check.verdict == model_trust::Verdict::missing && !liveSttFileStamp(target)) return false;
    // Only this account places files here, each after its digest was checked: one of the published size
    // that meets the rule is that file.
    if (reader.isOpen() && published && !published->sha256.isEmpty() && reader.size() == published->bytes) return true;
    // Not to be used: removed (a link as a link) when the folder lets this account.
    QFile::remove(target);
    // Whether the removal worked is read from the name itself, so an entry that has vanished by
    // other means counts as free too.
    if (!liveSttFileStamp(target)) return false;
    return std::nullopt;
  };
  QCoro::Task<std::optional<bool>> keeping = background::run(std::move(keep));
  const std::optional<bool> kept = co_await std::move(keeping);
  if (!kept) throw liveSttForeignFileError(target);
  co_return *kept;
}

QCoro::Task<void> placeVerifiedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                    QString setting, QString target) {
  struct Outcome {
    std::string failure;  // empty: placed
    LiveSttDownloadError::Retry retry = LiveSttDownloadError::Retry::futile;
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
  };
  auto place = [published, kind, target]() -> Outcome {
    const QString part = partOf(target, true);
    const std::string name = QFileInfo(target).fileName().toStdString();
    // Shared by the exits where the file changed or is not this download's own; a fresh download
    // may succeed, unlike one whose content is simply not the published one.
    const Outcome notThisDownloads{name + ": the downloaded file was changed or replaced before it was checked",
                                   LiveSttDownloadError::Retry::worthIt};
#if defined(Q_OS_WIN)
    // Held with delete access, shared for reading only: nobody else writes, renames or deletes it, and it
    // takes its name or is removed through this one handle (a rename or delete by path would need a second
    // open with delete access, which this handle's share mode refuses).
    model_trust::ModelFileReader reader = model_trust::ModelFileReader::openToPlace(part);
    const auto dropPart = [&reader, &part] {
      if (reader.isOpen()) model_trust::removeHeldDownload(reader.nativeHandle());
      removePart(part);
    };
#else
    model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(part, false);
    const auto dropPart = [&part] { removePart(part); };
#endif
    if (!reader.isOpen()) {
      removePart(part);
      return notThisDownloads;
    }
#if !defined(Q_OS_WIN)
    // Nobody but this account writes it from here on (its mode set through the descriptor); what it holds
    // is hashed through that descriptor.
    struct stat opened {};
    // The order matters: owner and link count are checked before the mode is changed, and the
    // second fstat comes after fchmod because that call moves the change time. Without the second
    // look the comparison after hashing would fail on an unchanged file.
    if (::fstat(reader.descriptor(), &opened) != 0 || opened.st_uid != ::geteuid() || opened.st_nlink != 1 ||
        ::fchmod(reader.descriptor(), 0644) != 0 || ::fstat(reader.descriptor(), &opened) != 0) {
      removePart(part);
      return notThisDownloads;
    }
#endif
    std::string mismatch;
    // Here a missing digest is itself a mismatch, unlike in placeDownloadedFile: no file gets its
    // name in this folder unhashed.
    if (!published || published->sha256.isEmpty()) {
      mismatch = "nothing is published to check it against";
    } else if (reader.size() != published->bytes) {
      mismatch = std::to_string(reader.size()) + " bytes instead of the published " + std::to_string(published->bytes);
    } else {
      const QByteArray sha256 = liveSttSha256Of(reader);
      if (sha256.isEmpty()) return Outcome{"cannot read " + part.toStdString() + " to check it"};
      if (sha256 != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
    }
#if !defined(Q_OS_WIN)
    struct stat hashed {};
    // The change time is compared as well because a writer can set the modification time back.
    // This runs before the mismatch is reported, so a file altered during hashing leads to another
    // attempt and not to a refusal of the source.
    if (::fstat(reader.descriptor(), &hashed) != 0 || hashed.st_size != opened.st_size ||
        hashed.st_mtim.tv_sec != opened.st_mtim.tv_sec || hashed.st_mtim.tv_nsec != opened.st_mtim.tv_nsec ||
        hashed.st_ctim.tv_sec != opened.st_ctim.tv_sec || hashed.st_ctim.tv_nsec != opened.st_ctim.tv_nsec) {
      removePart(part);
      return notThisDownloads;
    }
#endif
    if (!mismatch.empty()) {
      dropPart();
      return Outcome{name + " is not the published file: " + mismatch, LiveSttDownloadError::Retry::futile,
                     refusalCause(kind)};
    }
#if defined(Q_OS_WIN)
    // Named through the held handle, never replacing what has the name; then the name must open that file.
    const model_trust::HeldPlacement placed = model_trust::placeHeldDownload(
        reader.nativeHandle(), reader.identity(), QDir::toNativeSeparators(target).toStdWString());
    if (placed != model_trust::HeldPlacement::inPlace) {
      dropPart();
      // A name that opens another file is worth another attempt; any other failed placement is
      // final.
      if (placed == model_trust::HeldPlacement::notThisFile) return notThisDownloads;
      return Outcome{"cannot move " + part.toStdString() + " into place"};
    }
    QFile::remove(validatorPath(part));
#else
    // The rename fails when the target name is taken, and the part file is then dropped. The open
    // reader still refers to the same file after a successful move, which makes the identity check
    // below possible.
    if (!QFile::rename(part, target)) {
      removePart(part);
      return Outcome{"cannot move " + part.toStdString() + " into place"};
    }
    QFile::remove(validatorPath(part));
    // The name must now hold the file that was hashed (nothing swapped in between the hash and the move):
    // compared by identity, never by path or times.
    const model_trust::ModelFileReader named = model_trust::ModelFileReader::open(target, false);
    if (!named.isOpen() || !(named.identity() == reader.identity())) {
      // What has the name now may belong to another account, so it is removed only when its stamp
      // shows this account as owner.
      const std::optional<LiveSttFileStamp> stamp = liveSttFileStamp(target);
      if (stamp && liveSttOwnedHere(*stamp)) QFile::remove(target);
      return notThisDownloads;
    }
#endif
    return Outcome{};
  };
  QCoro::Task<Outcome> placing = background::run(std::move(place));
  const Outcome outcome = co_await std::move(placing);
  if (!outcome.failure.empty()) {
    // The retry advice comes from the outcome here, whereas placeDownloadedFile marks each of its
    // failures as futile.
    LiveSttDownloadError failure(outcome.failure, outcome.retry, outcome.cause);
    if (outcome.cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings({setting});
    throw failure;
  }
}

}  // namespace live_stt_download
