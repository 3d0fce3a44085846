#include "services/storage/file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// Copies go through one buffer of this size, so a long lecture or a large material never sits in memory
// whole.
constexpr qint64 kCopyBufferBytes = 256 * 1024;

// A clash is settled by a numbered name; this many numbers are tried before the create gives up.
constexpr int kMaxNameAttempts = 10000;

std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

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
  // With `replaceTarget` the rename replaces what lies at the target in one step; otherwise it fails on an
  // existing file.
  bool renamed = false;
  if (replaceTarget) {
    std::error_code error;
    std::filesystem::rename(nativePath(partPath), nativePath(target), error);
    renamed = !error;
  } else {
    renamed = QFile::rename(partPath, target);
  }
  if (!renamed) {
    QFile::remove(partPath);
    throw FileCopyError(QStringLiteral("Could not complete %1").arg(target));
  }
}

QString createUniqueFile(const QString& folder, const QString& stem, const QString& extension) {
  const QDir dir(folder);
  for (int n = 0; n < kMaxNameAttempts; ++n) {
    const QString name = n == 0 ? stem + extension : QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension);
    const QString path = dir.filePath(name);
    QFile file(path);
    // NewOnly is O_CREAT | O_EXCL: of two callers asking for one name, exactly one creates it.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
    // Any other failure than a taken name (including a dangling link there) ends the search.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
      throw FileCopyError(QStringLiteral("Could not create %1: %2").arg(path, file.errorString()));
    }
  }
  throw FileCopyError(QStringLiteral("No free name for %1%2 in %3").arg(stem, extension, folder));
}

}  // namespace file_copy
