#include "services/storage/file_copy.h"

#include <QFile>

namespace {

// Copies go through one buffer of this size, so a long lecture or a large material never sits in memory
// whole.
constexpr qint64 kCopyBufferBytes = 256 * 1024;

}  // namespace

namespace file_copy {

void storeCopy(const QString& sourcePath, const QByteArray& bytes, const QString& target,
               const QString& sourceUnreadable, bool replaceTarget) {
  const QString partPath = target + QStringLiteral(".part");
  QFile out(partPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileCopyError(QStringLiteral("Could not write %1: %2").arg(partPath, out.errorString()));
  }
  auto fail = [&](const QString& message) {
    out.close();
    QFile::remove(partPath);
    throw FileCopyError(message);
  };
  auto writeFailed = [&] { fail(QStringLiteral("Could not write %1: %2").arg(partPath, out.errorString())); };
  if (sourcePath.isEmpty()) {
    if (out.write(bytes) != bytes.size()) writeFailed();
  } else {
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly)) fail(sourceUnreadable);
    QByteArray buffer(kCopyBufferBytes, Qt::Uninitialized);
    for (;;) {
      const qint64 read = in.read(buffer.data(), buffer.size());
      if (read < 0) fail(sourceUnreadable);
      if (read == 0) break;
      if (out.write(buffer.constData(), read) != read) writeFailed();
    }
  }
  if (!out.flush()) writeFailed();
  out.close();
  if (out.error() != QFileDevice::NoError) writeFailed();
  if (replaceTarget) QFile::remove(target);
  if (!QFile::rename(partPath, target)) {
    QFile::remove(partPath);
    throw FileCopyError(QStringLiteral("Could not complete %1").arg(target));
  }
}

}  // namespace file_copy
