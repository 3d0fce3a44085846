#include "services/speech/live_stt_verified_files.h"

#include "core/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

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

// The record's key of a stamp: identity, size and both times.
QString stampKey(const LiveSttFileStamp& stamp) {
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(stamp.device)
      .arg(stamp.inode)
      .arg(stamp.bytes)
      .arg(stamp.modifiedNs)
      .arg(stamp.changedNs);
}

#if !defined(Q_OS_WIN)
LiveSttFileStamp stampFromStat(const struct stat& info) {
  LiveSttFileStamp stamp;
  stamp.device = static_cast<quint64>(info.st_dev);
  stamp.inode = static_cast<quint64>(info.st_ino);
  stamp.bytes = static_cast<qint64>(info.st_size);
  stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  stamp.owner = static_cast<quint32>(info.st_uid);
  stamp.plainFile = S_ISREG(info.st_mode);
  stamp.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  stamp.links = static_cast<quint64>(info.st_nlink);
  return stamp;
}

std::optional<LiveSttFileStamp> stampOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return stampFromStat(info);
}
#endif

}  // namespace

std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path) {
#if defined(Q_OS_WIN)
  // The Windows branch (see docs/decisions/speech.md): the times and size the file system gives; the
  // identity is the path's.
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  LiveSttFileStamp stamp;
  stamp.inode = qHash(info.absoluteFilePath());
  stamp.bytes = info.size();
  stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
  stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1'000'000;
  stamp.plainFile = info.isFile() && !info.isSymLink() && !info.isJunction();
  stamp.links = 1;
  return stamp;
#else
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return stampFromStat(info);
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
  const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                          flags | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT : 0), _S_IREAD | _S_IWRITE);
  Q_UNUSED(forcedMode);
  return fd;
#else
  const QByteArray name = QFile::encodeName(path);
  // What has the name is looked at first: a device or a socket is never opened.
  struct stat named {};
  if (::lstat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(name.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0),
                        static_cast<mode_t>(forcedMode >= 0 ? forcedMode : 0666));
  if (fd < 0) return -1;
  // Something else may have taken the name between the look and the open.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // A regular file never waits: the descriptor goes back to blocking mode for its reads and writes.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (forcedMode >= 0 && opened.st_uid == ::geteuid() && int(opened.st_mode & 07777) != forcedMode) {
    ::fchmod(fd, static_cast<mode_t>(forcedMode));
  }
  return fd;
#endif
}

QByteArray liveSttSha256OfDescriptor(int fd) {
  // libcrypto's digest, which uses the processor's SHA instructions: a whole set well under a second.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  QByteArray buffer(1 << 20, Qt::Uninitialized);
#if defined(Q_OS_WIN)
  if (::_lseeki64(fd, 0, SEEK_SET) != 0) return {};
  for (;;) {
    const int read = ::_read(fd, buffer.data(), static_cast<unsigned>(buffer.size()));
#else
  if (::lseek(fd, 0, SEEK_SET) != 0) return {};
  for (;;) {
    const ssize_t read = ::read(fd, buffer.data(), static_cast<size_t>(buffer.size()));
    if (read < 0 && errno == EINTR) continue;
#endif
    if (read < 0) return {};
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(read)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

LiveSttVerifiedRecord::LiveSttVerifiedRecord(QString file) : file_(std::move(file)) {}

std::shared_ptr<LiveSttVerifiedRecord> LiveSttVerifiedRecord::at(const QString& file) {
  static QMutex mutex;
  static QHash<QString, std::weak_ptr<LiveSttVerifiedRecord>> records;
  QMutexLocker locker(&mutex);
  const QString key = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
  if (std::shared_ptr<LiveSttVerifiedRecord> known = records.value(key).lock()) return known;
  auto record = std::make_shared<LiveSttVerifiedRecord>(key);
  records.insert(key, record);
  return record;
}

void LiveSttVerifiedRecord::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  if (file_.isEmpty()) return;
  QFile in(file_);
  if (!in.open(QIODevice::ReadOnly)) return;
  const QJsonObject object = QJsonDocument::fromJson(in.read(1 << 20)).object();
  for (auto it = object.begin(); it != object.end(); ++it) entries_.insert(it.key(), it.value().toString().toLatin1());
}

void LiveSttVerifiedRecord::saveLocked() const {
  if (file_.isEmpty()) return;
  QJsonObject object;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) object.insert(it.key(), QString::fromLatin1(it.value()));
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSaveFile out(file_);
  if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 ||
      !out.commit()) {
    qCWarning(lcSpeech).noquote() << "[live-stt] cannot keep the record of checked model files in" << file_;
  }
}

bool LiveSttVerifiedRecord::holds(const LiveSttFileStamp& stamp, const QByteArray& sha256) {
  QMutexLocker locker(&mutex_);
  loadLocked();
  const QByteArray known = entries_.value(stampKey(stamp));
  return !known.isEmpty() && known == sha256.toLower();
}

void LiveSttVerifiedRecord::remember(const LiveSttFileStamp& stamp, const QByteArray& sha256) {
  QMutexLocker locker(&mutex_);
  loadLocked();
  const QString key = stampKey(stamp);
  if (entries_.value(key) == sha256.toLower()) return;
  // The record keeps few files: a set's few files per engine, and those replaced since then drop out
  // once it has grown beyond that.
  constexpr qsizetype kMostEntries = 32;
  if (entries_.size() >= kMostEntries) entries_.clear();
  entries_.insert(key, sha256.toLower());
  saveLocked();
}

int LiveSttVerifiedRecord::hashed() const {
  QMutexLocker locker(&mutex_);
  return hashed_;
}

void LiveSttVerifiedRecord::noteHashed() {
  QMutexLocker locker(&mutex_);
  ++hashed_;
}

LiveSttCheckedFile liveSttCheckFile(const QString& path, const std::optional<LiveSttPublishedFile>& published,
                                    LiveSttVerifiedRecord& record) {
  LiveSttCheckedFile checked;
  const std::optional<LiveSttFileStamp> named = liveSttFileStamp(path);
  if (!named) return checked;
  checked.stamp = *named;
  if (!named->plainFile) {
    checked.check = LiveSttFileCheck::notPlainFile;
    return checked;
  }
  if (named->othersMayWrite) {
    checked.check = LiveSttFileCheck::othersMayWrite;
    return checked;
  }
  if (!published || published->sha256.isEmpty() || named->bytes != published->bytes) {
    checked.check = LiveSttFileCheck::differs;
    return checked;
  }
  if (record.holds(*named, published->sha256)) {
    checked.check = LiveSttFileCheck::verified;
    return checked;
  }
#if defined(Q_OS_WIN)
  const int fd = liveSttOpenPlainFile(path, _O_RDONLY);
#else
  const int fd = liveSttOpenPlainFile(path, O_RDONLY);
#endif
  if (fd < 0) {
    checked.check = LiveSttFileCheck::notPlainFile;
    return checked;
  }
  record.noteHashed();
  const QByteArray sha256 = liveSttSha256OfDescriptor(fd);
#if defined(Q_OS_WIN)
  ::_close(fd);
  const std::optional<LiveSttFileStamp> after = liveSttFileStamp(path);
#else
  // The descriptor's file must be the named one, unchanged from before the hash to after it.
  const std::optional<LiveSttFileStamp> opened = stampOfDescriptor(fd);
  ::close(fd);
  const std::optional<LiveSttFileStamp> after = liveSttFileStamp(path);
  if (!opened || !opened->sameContentAs(*named)) {
    checked.check = LiveSttFileCheck::changedMeanwhile;
    return checked;
  }
#endif
  if (!after || !after->sameContentAs(*named)) {
    checked.check = LiveSttFileCheck::changedMeanwhile;
    return checked;
  }
  if (sha256.isEmpty() || sha256 != published->sha256.toLower()) {
    checked.check = LiveSttFileCheck::differs;
    return checked;
  }
  record.remember(*named, sha256);
  checked.check = LiveSttFileCheck::verified;
  return checked;
}
