#include "services/speech/models/live_stt_plain_file_open.h"

#include <QFile>

#include <cerrno>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int liveSttOpenPlainFile(const QString& path, int flags, bool create, int forcedMode) {
#if defined(Q_OS_WIN)
  Q_UNUSED(forcedMode);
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
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  if (forcedMode >= 0 && opened.st_uid == ::geteuid() && int(opened.st_mode & 07777) != forcedMode) {
    ::fchmod(fd, static_cast<mode_t>(forcedMode));
  }
  return fd;
#endif
}
