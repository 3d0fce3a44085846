/*
 * Reads owner, kind and write permission from the directory entry itself, without following a
 * link; on Windows only the kind is filled in, and ownership is always affirmed.
 */
#include "services/speech/models/live_stt_file_stamp.h"

#include <QFile>
#include <QFileInfo>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#include <unistd.h>
#endif

std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path) {
#if defined(Q_OS_WIN)
  const QFileInfo info(path);
  // exists() follows links, so a dangling link needs the second test to count as present.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  LiveSttFileStamp stamp;
  stamp.plainFile = info.isFile() && !info.isSymLink() && !info.isJunction();
  return stamp;
#else
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  LiveSttFileStamp stamp;
  stamp.owner = static_cast<quint32>(info.st_uid);
  stamp.plainFile = S_ISREG(info.st_mode);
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
