/*
 * Decides which model files in a root shared by several accounts may be loaded, and opens files
 * for writing only when they are plain files with one name. liveSttChooseSharedFile drives the
 * loading side: it tries the root's copy, then the account's own, and prepares the account's
 * folder only when neither passes. Each candidate goes through one ModelFileReader for its size
 * and digest. Digests are remembered in a process-wide table behind a mutex, and failed path
 * checks become errors in liveSttTrustFailure.
 */
#include "services/speech/live_stt_verified_files.h"

#include "platform/files/process_lock_file.h"
#include "services/speech/live_stt_folder_lock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <memory>

#include <openssl/evp.h>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Counts hash runs begun, not completed: a file whose read fails halfway is counted too. Atomic
// because hashing runs on worker threads.
std::atomic<int> filesHashed{0};

}  // namespace

std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path) {
#if defined(Q_OS_WIN)
  const QFileInfo info(path);
  // exists() follows a link, so a dangling one reports false. The second test still gives it a
  // stamp, with plainFile false, instead of treating the name as free.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  LiveSttFileStamp stamp;
  stamp.plainFile = info.isFile() && !info.isSymLink() && !info.isJunction();
  // Here owner stays 0 and othersMayWrite stays false whatever the file's access list says.
  return stamp;
#else
  struct stat info {};
  // Any lstat failure gives none, so a folder that may not be searched looks the same as a missing
  // file.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  LiveSttFileStamp stamp;
  stamp.owner = static_cast<quint32>(info.st_uid);
  stamp.plainFile = S_ISREG(info.st_mode);
  // Mode 0664 leaves the group bit 0020 and gives true; 0644 leaves 0 and gives false.
  stamp.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return stamp;
#endif
}

bool liveSttOwnedHere(const LiveSttFileStamp& stamp) {
#if defined(Q_OS_WIN)
  Q_UNUSED(stamp);
  return true;
#else
  return stamp.owner == ::geteuid();
#endif
}

int liveSttOpenPlainFile(const QString& path, int flags, bool create, int forcedMode) {
#if defined(Q_OS_WIN)
  Q_UNUSED(forcedMode);
  // Truncation is held back until the link count is known. Binary mode stops newline translation
  // from altering the bytes, and the handle is not inherited by child processes.
  const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                          (flags & ~_O_TRUNC) | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT : 0), _S_IREAD | _S_IWRITE);
  if (fd < 0) return -1;
  // A file with a second name is never written through (NTFS hard links).
  struct _stat64 opened {};
  if (::_fstat64(fd, &opened) != 0 || opened.st_nlink > 1) {
    ::_close(fd);
    errno = EMLINK;
    return -1;
  }
  if ((flags & _O_TRUNC) != 0 && ::_chsize_s(fd, 0) != 0) {
    ::_close(fd);
    return -1;
  }
  return fd;
#else
  const QByteArray name = QFile::encodeName(path);
  // What has the name is looked at first: a device or a socket is never opened.
  struct stat named {};
  // A failed lstat falls through on purpose: a missing name is left for open to create or to
  // report.
  if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // Opened without O_TRUNC: nothing is written before the file is known to be a plain one with one name.
  const int fd = ::open(name.constData(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0),
                        static_cast<mode_t>(forcedMode >= 0 ? forcedMode : 0666));
  if (fd < 0) return -1;
  // Something else may have taken the name between the look and the open.
  struct stat opened {};
  // fstat asks the descriptor, so the answer holds for the opened file even if the name is
  // replaced again.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if (opened.st_nlink > 1) {
    ::close(fd);
    errno = EMLINK;
    return -1;
  }
  // A regular file never waits: the descriptor goes back to blocking mode for its reads and writes.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
    // close may overwrite errno, and the caller needs the reason for the failed truncation.
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  // open applies the umask and leaves an existing file's mode alone. With forcedMode 0666 and
  // umask 022 a new file starts as 0644, differs, and is set to 0666. The mask 07777 drops the
  // file type bits before comparing. A failing fchmod does not fail the open.
  if (forcedMode >= 0 && opened.st_uid == ::geteuid() && int(opened.st_mode & 07777) != forcedMode) {
    ::fchmod(fd, static_cast<mode_t>(forcedMode));
  }
  return fd;
#endif
}

QByteArray liveSttSha256Of(model_trust::ModelFileReader& reader) {
  // Rewinding makes the digest cover the whole file even if the reader was used before. Afterwards
  // the reader stands at the end, so a caller must rewind before reading the content.
  if (!reader.isOpen() || !reader.rewind()) return {};
  filesHashed.fetch_add(1);
  // libcrypto's digest, which uses the processor's SHA instructions: a whole set well under a second.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 read = reader.read(buffer.data(), buffer.size());
    // A read error yields an empty result, never the digest of the part read so far.
    if (read < 0) return {};
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(read)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  // The 32 digest bytes become 64 lower-case hexadecimal characters, the form liveSttDigestMatches
  // compares.
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

bool liveSttDigestMatches(model_trust::ModelFileReader& reader, const QByteArray& sha256) {
  static QMutex mutex;
  static QHash<QString, QByteArray> known;
  const model_trust::FileIdentity id = reader.identity();
  // Device 2, file 77, size 1000 and change time 5 give "2:77:1000:5". A new change time gives a
  // new key, so an altered file is hashed again.
  const QString key =
      QStringLiteral("%1:%2:%3:%4").arg(id.device).arg(id.file).arg(reader.size()).arg(reader.changedNs());
  {
    QMutexLocker locker(&mutex);
    // The table holds the computed digest, not a yes or no, so another expected value can be
    // tested without rereading the file.
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it == sha256.toLower();
  }
  // Hashing runs outside the lock so that a large file does not hold up other lookups. Two threads
  // may therefore hash the same file at once, and the later insert replaces the earlier.
  const QByteArray digest = liveSttSha256Of(reader);
  // A failure is not remembered, so the next call tries again. It also keeps an empty digest from
  // matching an empty expected value.
  if (digest.isEmpty()) return false;
  QMutexLocker locker(&mutex);
  known.insert(key, digest);
  return digest == sha256.toLower();
}

int liveSttFilesHashed() { return filesHashed.load(); }

QString liveSttAccountFolder(const QString& root) {
  const QString name = model_trust::accountFolderName();
  // Joining an empty name would give the shared root itself, so the empty case is returned as
  // such.
  return name.isEmpty() ? QString() : QDir(root).filePath(name);
}

LiveSttDownloadError liveSttTrustFailure(const model_trust::PathCheck& check) {
  // Every verdict but untrusted is worded as "cannot be checked", so pass only checks that failed.
  const bool unknown = check.verdict != model_trust::Verdict::untrusted;
  LiveSttDownloadError error(
      unknown ? "who may change " + check.where.toStdString() + " cannot be checked, so no model is loaded from there"
              : check.where.toStdString() + " is another account's or another account may change it, so no model "
                                            "is loaded from there",
      LiveSttDownloadError::Retry::futile,
      unknown ? LiveSttDownloadError::Cause::cannotCheck : LiveSttDownloadError::Cause::untrustedFolder);
  error.setFile(check.where);
  if (check.breach == model_trust::Breach::notPlain) error.setStanding(LiveSttDownloadError::Standing::link);
  if (check.breach == model_trust::Breach::othersMayChange) error.setStanding(LiveSttDownloadError::Standing::openToOthers);
  return error;
}

std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root) {
  const QString own = liveSttAccountFolder(root);
  // With no account name there is no own folder to point at, so the error names the root.
  if (own.isEmpty()) return liveSttTrustFailure(model_trust::PathCheck{model_trust::Verdict::cannotCheck, root});
  // What leads to the root first: a folder on the way that fails the rule, or that cannot be looked at,
  // is named as such (nothing is made below it).
  if (const model_trust::PathCheck above = model_trust::checkPath(root);
      above.verdict == model_trust::Verdict::untrusted || above.verdict == model_trust::Verdict::cannotCheck) {
    return liveSttTrustFailure(above);
  }
  if (!live_stt_download::makeModelFolder(root, ProcessLockFile::Sharing::everyUser)) {
    return LiveSttDownloadError("cannot create the model folder " + root.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#if !defined(Q_OS_WIN)
  // Owner-only whatever the umask; one that exists keeps its mode (the rule below judges it).
  if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
    return LiveSttDownloadError("cannot create the model folder " + own.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#else
  // The folder inherits the access list of the root: others may add files to it but not change or remove
  // this account's (docs/decisions/speech.md).
  if (!QDir().mkpath(own)) {
    return LiveSttDownloadError("cannot create the model folder " + own.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#endif
  // Judged after the creation step because a folder, or even a link, that already had the name
  // passes that step too.
  const model_trust::PathCheck check = model_trust::checkPath(own);
  if (check.verdict == model_trust::Verdict::trusted) return std::nullopt;
  return liveSttTrustFailure(check);
}

LiveSttSharedFileChoice liveSttChooseSharedFile(const QString& root, const QString& folder, const QString& file,
                                                qint64 bytes, const QByteArray& sha256) {
  LiveSttSharedFileChoice choice;
  // The cheap tests come first: with bytes 1000, a file of 999 is refused without being read. A
  // bytes of 0 skips the size test, while an empty sha256 refuses every file.
  const auto usable = [&](const QString& path) {
    model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(path, true);
    return reader.isOpen() && (bytes == 0 || reader.size() == bytes) && !sha256.isEmpty() &&
           liveSttDigestMatches(reader, sha256);
  };
  const QString shared = QDir(QDir(root).filePath(folder)).filePath(file);
  if (usable(shared)) {
    choice.usable = shared;
    return choice;
  }
  const QString own = liveSttAccountFolder(root);
  // An own copy is looked for before anything is created. Without an account name this is skipped,
  // and the preparation below reports the failure.
  if (!own.isEmpty()) {
    const QString ownCopy = QDir(QDir(own).filePath(folder)).filePath(file);
    if (usable(ownCopy)) {
      choice.usable = ownCopy;
      return choice;
    }
  }
  if (std::optional<LiveSttDownloadError> failed = liveSttPrepareAccountFolder(root)) {
    choice.failure = std::move(failed);
    return choice;
  }
  // The own path cannot be empty here, since the preparation fails in that case.
  const QString ownFolder = QDir(own).filePath(folder);
  if (!QDir().mkpath(ownFolder)) {
    choice.failure = LiveSttDownloadError("cannot create the model folder " + ownFolder.toStdString(),
                                          LiveSttDownloadError::Retry::futile);
    return choice;
  }
  // Each return fills exactly one field of the choice; ownTarget means nothing can be loaded yet,
  // but a download may be put there.
  choice.ownTarget = QDir(ownFolder).filePath(file);
  return choice;
}
