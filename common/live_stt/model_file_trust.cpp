/*
 * Opens model files for reading and judges, from what the system reports about opened objects,
 * whether another account could alter them or the path to them. On Unix a walk starts at "/",
 * opens the next name relative to the folder just checked, and hands the last folder's descriptor
 * to the caller, which deals with the last name itself. On Windows the same functions pass a
 * native path to windows_walk and convert its answer. A ModelFileReader owns what was opened, so
 * the identity, size and change time it reports belong to the very file it reads.
 */
#include "live_stt/model_file_trust.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <utility>

#if defined(Q_OS_WIN)
#include "live_stt/model_file_placement_win32.h"
#include "live_stt/model_file_trust_win32.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace model_trust {

// Stops at the first file that fails. `held` is appended to and never cleared here, so after a
// non-empty answer the readers opened before the failure are still in it, and still open.
QString holdTrustedFiles(const std::vector<QString>& files, std::vector<ModelFileReader>& held) {
  for (const QString& file : files) {
    PathCheck check;
    ModelFileReader reader = ModelFileReader::open(file, true, &check);
    if (!reader.isOpen()) {
      // `where` can be empty on failure: on Unix a folder in the file's place meets the rule but
      // is no regular file, which leaves the check at its defaults. The message then names the
      // file itself.
      const QString where = check.where.isEmpty() ? file : check.where;
      switch (check.verdict) {
        case Verdict::missing:
          return QStringLiteral("the model file %1 is missing").arg(where);
        case Verdict::untrusted:
          return QStringLiteral("%1 may be changed by another account of this computer, so %2 is not loaded")
              .arg(where, file);
        default:
          return QStringLiteral("who may change %1 cannot be checked, so %2 is not loaded").arg(where, file);
      }
    }
    held.push_back(std::move(reader));
  }
  return {};
}

#if !defined(Q_OS_WIN)

namespace {

#if defined(O_PATH)
// Such a descriptor is enough for fstat and as the base of openat, and it needs no read permission
// on the object, so folders this account may pass through but not list can still be checked.
constexpr int kLookFlags = O_PATH;
#else
constexpr int kLookFlags = O_RDONLY;
#endif

// The effective user is compared before root, so in a process running as root, root's files count
// as thisAccount and not as administrators. Group write counts as others' write whoever is in the
// group: mode 0775 sets othersMayWrite, while a folder with mode 1777 sets sticky too, which
// unixBreach accepts.
ObjectFacts factsOf(const struct stat& info) {
  ObjectFacts facts;
  facts.folder = S_ISDIR(info.st_mode);
  facts.owner = info.st_uid == ::geteuid() ? Principal::thisAccount
                : info.st_uid == 0         ? Principal::administrators
                                           : Principal::other;
  facts.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  facts.sticky = (info.st_mode & S_ISVTX) != 0;
  return facts;
}

// Closes its descriptor when it goes out of scope, which covers the early returns below. Only one
// Fd may hold a given descriptor; release() hands it on and leaves -1 behind.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  void reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
  int release() { return std::exchange(fd, -1); }
};

// Checks one opened object against the rule; fills `check` and returns false when it fails.
bool objectMeetsRule(int fd, const QString& where, bool mustBeFolder, PathCheck& check, bool& allAdministrators,
                     struct stat& info) {
  // The facts come from the open descriptor, not from the path, so they describe the object that
  // is used next even if the name is given to something else meanwhile.
  if (::fstat(fd, &info) != 0) {
    check = PathCheck{Verdict::cannotCheck, where};
    return false;
  }
  // With O_PATH, O_NOFOLLOW does not make the open of a link fail but yields the link itself, so
  // links have to be refused here. What remains is a folder, or a regular file where no folder is
  // demanded.
  if (S_ISLNK(info.st_mode) || (mustBeFolder && !S_ISDIR(info.st_mode)) ||
      (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))) {
    check = PathCheck{Verdict::untrusted, where, Breach::notPlain};
    return false;
  }
  const ObjectFacts facts = factsOf(info);
  if (const Breach breach = unixBreach(facts); breach != Breach::none) {
    check = PathCheck{Verdict::untrusted, where, breach};
    return false;
  }
  // Stays true only while the objects checked so far belong to administrators, so callers start it
  // at true and pass the same variable through the whole walk.
  allAdministrators = allAdministrators && facts.owner == Principal::administrators;
  return true;
}

// Walks the folders of `path` down to the one that holds its last name, each opened without following a
// link and checked against the rule. The descriptor of that folder, or -1 with `check` saying why.
int walkToParent(const QString& path, PathCheck& check, QString& lastName, bool& allAdministrators) {
  const QString clean = QDir::cleanPath(path);
  // The walk begins at "/", so a relative path has no checked starting point and is refused.
  if (!clean.startsWith(QLatin1Char('/'))) {
    check = PathCheck{Verdict::cannotCheck, path};
    return -1;
  }
  const QStringList names = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  Fd dir;
  dir.reset(::open("/", kLookFlags | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    check = PathCheck{Verdict::cannotCheck, QStringLiteral("/")};
    return -1;
  }
  struct stat info {};
  if (!objectMeetsRule(dir.fd, QStringLiteral("/"), true, check, allAdministrators, info)) return -1;
  QString walked;
  // Leaves out the last name. For "/a/b/m.bin" the names are a, b and m.bin: the loop opens and
  // checks a and b, returns b's descriptor and gives "m.bin" as lastName. For "/" there are no
  // names and the loop does not run.
  for (qsizetype i = 0; i + 1 < names.size(); ++i) {
    walked += QLatin1Char('/') + names.at(i);
    // Opening relative to the folder already checked, and not by the full path, keeps a later
    // rename higher up from leading the walk elsewhere.
    const int next = ::openat(dir.fd, QFile::encodeName(names.at(i)).constData(), kLookFlags | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      check = PathCheck{errno == ENOENT ? Verdict::missing : Verdict::cannotCheck, walked};
      return -1;
    }
    // The child is already open, so its parent can be closed here; at most two folders are open at
    // a time.
    dir.reset(next);
    if (!objectMeetsRule(dir.fd, walked, true, check, allAdministrators, info)) return -1;
  }
  lastName = names.isEmpty() ? QString() : names.last();
  return dir.release();
}

}  // namespace

PathCheck checkPath(const QString& path) {
  PathCheck check;
  QString last;
  bool administrators = true;
  Fd parent;
  parent.reset(walkToParent(path, check, last, administrators));
  if (parent.fd < 0) return check;
  // An empty last name means the path was "/" itself, which walkToParent has already checked.
  if (last.isEmpty()) return PathCheck{Verdict::trusted, {}, Breach::none, administrators};
  Fd object;
  object.reset(::openat(parent.fd, QFile::encodeName(last).constData(), kLookFlags | O_NOFOLLOW | O_CLOEXEC));
  const QString where = QDir::cleanPath(path);
  if (object.fd < 0) return PathCheck{errno == ENOENT ? Verdict::missing : Verdict::cannotCheck, where};
  struct stat info {};
  if (!objectMeetsRule(object.fd, where, false, check, administrators, info)) return check;
  return PathCheck{Verdict::trusted, {}, Breach::none, administrators};
}

// On success the caller owns the descriptor; on the failure paths the two Fd objects close what
// was opened.
int openFolderMeetingRule(const QString& path, PathCheck& check) {
  QString last;
  bool administrators = true;
  Fd parent;
  parent.reset(walkToParent(path, check, last, administrators));
  if (parent.fd < 0) return -1;
  Fd folder;
  const QString where = QDir::cleanPath(path);
  // For "/" the walk's descriptor is duplicated, because `parent` closes its own on return.
  // Otherwise the last folder is opened with O_RDONLY and not kLookFlags, so that it can also be
  // listed.
  folder.reset(last.isEmpty() ? ::dup(parent.fd)
                              : ::openat(parent.fd, QFile::encodeName(last).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (folder.fd < 0) {
    // A link (ELOOP) or a file (ENOTDIR) in the folder's place is nothing the rule follows.
    const int reason = errno;
    check = PathCheck{reason == ENOENT ? Verdict::missing : (reason == ELOOP || reason == ENOTDIR) ? Verdict::untrusted
                                                                                                   : Verdict::cannotCheck,
                      where, (reason == ELOOP || reason == ENOTDIR) ? Breach::notPlain : Breach::none};
    return -1;
  }
  struct stat info {};
  if (!objectMeetsRule(folder.fd, where, true, check, administrators, info)) return -1;
  check = PathCheck{Verdict::trusted, {}, Breach::none, administrators};
  return folder.release();
}

// Both ways end at one descriptor that is examined again after opening; only then does it move
// into the reader. With any failure the reader comes back closed and `check`, if given, holds the
// reason.
ModelFileReader ModelFileReader::open(const QString& path, bool trustedPath, PathCheck* check) {
  PathCheck found;
  ModelFileReader reader;
  const QString where = QDir::cleanPath(path);
  int fd = -1;
  bool administrators = true;
  if (trustedPath) {
    QString last;
    Fd parent;
    parent.reset(walkToParent(path, found, last, administrators));
    if (parent.fd >= 0) {
      // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be
      // refused below. A link in the file's place makes this open fail and is reported as
      // cannotCheck.
      fd = ::openat(parent.fd, QFile::encodeName(last).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) found = PathCheck{errno == ENOENT ? Verdict::missing : Verdict::cannotCheck, where};
    }
  } else {
    // What has the name is looked at first: a device or a socket is never opened.
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0) {
      found = PathCheck{errno == ENOENT ? Verdict::missing : Verdict::cannotCheck, where};
    } else if (!S_ISREG(named.st_mode)) {
      found = PathCheck{Verdict::cannotCheck, where, Breach::notPlain};
    } else {
      fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) found = PathCheck{Verdict::cannotCheck, where};
    }
  }
  if (fd >= 0) {
    Fd opened;
    opened.reset(fd);
    struct stat info {};
    bool ok = false;
    if (trustedPath) {
      // objectMeetsRule also accepts a folder, hence the extra test for a regular file.
      ok = objectMeetsRule(opened.fd, where, false, found, administrators, info) && S_ISREG(info.st_mode);
      if (ok) found = PathCheck{Verdict::trusted, {}, Breach::none, administrators};
    } else if (::fstat(opened.fd, &info) == 0 && S_ISREG(info.st_mode)) {
      ok = true;
      // Here the verdict says only that a regular file was opened: neither its mode nor the
      // folders above were held against the rule, and the administrators flag speaks of the file's
      // owner alone.
      found = PathCheck{Verdict::trusted, {}, Breach::none, info.st_uid == 0};
    } else {
      // Something else took the name between the look and the open.
      found = PathCheck{Verdict::cannotCheck, where, Breach::notPlain};
    }
    if (ok) {
      // A regular file never waits: back to blocking reads.
      ::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
      reader.fd_ = opened.release();
      // Taken from the fstat of the open descriptor, as a snapshot: a file that grows or changes
      // later does not update these fields.
      reader.identity_ = FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
      reader.size_ = qint64(info.st_size);
      reader.changedNs_ = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    }
  }
  if (check != nullptr) *check = found;
  return reader;
}

void ModelFileReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ModelFileReader::isOpen() const { return fd_ >= 0; }

int ModelFileReader::descriptor() const { return fd_; }

// A signal that interrupts the call before any data arrives is no failure, so the read is
// repeated. It may return fewer bytes than asked, so callers loop until 0 or -1.
qint64 ModelFileReader::read(char* buffer, qint64 most) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size_t(most));
    if (got < 0 && errno == EINTR) continue;
    return qint64(got);
  }
}

bool ModelFileReader::rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }

// Uses the effective user id, the one factsOf compares owners with; uid 1000 gives "user-1000".
QString accountFolderName() { return QStringLiteral("user-%1").arg(::geteuid()); }

#else  // Windows

namespace {

// cleanPath works on forward slashes, so separators are turned to them first and back afterwards:
// "C:/models/./a.bin" becomes "C:\models\a.bin". The Windows walk accepts only the form with a
// backslash after the drive's colon.
std::wstring nativeOf(const QString& path) {
  return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path))).toStdWString();
}

PathCheck checkOf(const windows_walk::Found& found) {
  return PathCheck{found.verdict, QString::fromStdWString(found.where), found.breach, found.administrators};
}

}  // namespace

PathCheck checkPath(const QString& path) { return checkOf(windows_walk::checkPath(nativeOf(path))); }

ModelFileReader ModelFileReader::open(const QString& path, bool trustedPath, PathCheck* check) {
  windows_walk::OpenedFile opened = windows_walk::openFile(nativeOf(path), trustedPath);
  ModelFileReader reader;
  if (opened.handle != nullptr) {
    reader.handle_ = opened.handle;
    reader.identity_ = opened.identity;
    reader.size_ = qint64(opened.size);
    // Windows counts this time in units of 100 ns, so 5 units become 500 ns. It counts from 1601
    // and not from 1970, so compare it only with values from the same system.
    reader.changedNs_ = qint64(opened.changed) * 100;
  }
  if (check != nullptr) *check = checkOf(opened.found);
  return reader;
}

// The reason for a refusal is dropped here; the caller learns only from isOpen() that nothing was
// opened. The folders above the file are not checked.
ModelFileReader ModelFileReader::openToPlace(const QString& path) {
  const windows_walk::OpenedFile opened = openDownloadToPlace(nativeOf(path));
  ModelFileReader reader;
  if (opened.handle != nullptr) {
    reader.handle_ = opened.handle;
    reader.identity_ = opened.identity;
    reader.size_ = qint64(opened.size);
    reader.changedNs_ = qint64(opened.changed) * 100;
  }
  return reader;
}

void ModelFileReader::close() {
  if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool ModelFileReader::isOpen() const { return handle_ != nullptr; }

int ModelFileReader::descriptor() const { return -1; }

qint64 ModelFileReader::read(char* buffer, qint64 most) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count. Without the cap a request for 4 GiB would turn into 0 and look
  // like the end of the file; with it, one call reads at most 1 GiB and the caller asks again for
  // the rest.
  const DWORD asked = DWORD(std::min<qint64>(most, qint64(1) << 30));
  if (!::ReadFile(static_cast<HANDLE>(handle_), buffer, asked, &got, nullptr)) return -1;
  return qint64(got);
}

bool ModelFileReader::rewind() {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(static_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN) != 0;
}

QString accountFolderName() {
  const std::wstring sid = windows_walk::accountSid();
  return sid.empty() ? QString() : QStringLiteral("user-") + QString::fromStdWString(sid);
}

#endif

ModelFileReader::~ModelFileReader() { close(); }

// The members have their closed defaults before the assignment runs, so its close() finds nothing
// to close.
ModelFileReader::ModelFileReader(ModelFileReader&& other) noexcept { *this = std::move(other); }

// Closes its own file before taking the other's. The source is left closed but keeps its old
// identity, size and change time, so isOpen() is what tells whether a reader still has a file.
ModelFileReader& ModelFileReader::operator=(ModelFileReader&& other) noexcept {
  if (this == &other) return *this;
  close();
#if defined(Q_OS_WIN)
  handle_ = std::exchange(other.handle_, nullptr);
#else
  fd_ = std::exchange(other.fd_, -1);
#endif
  identity_ = other.identity_;
  size_ = other.size_;
  changedNs_ = other.changedNs_;
  return *this;
}

}  // namespace model_trust
