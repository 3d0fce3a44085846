#include "services/storage/app_data_dir.h"

#include "core/log_categories.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// The folder under ProgramData that names the maker.
const QString kMakerFolder = QStringLiteral("Tallowin");
const QString kModelFolder = QStringLiteral("penwick");
const QString kCourseBooks = QStringLiteral("course_books");
const QString kLockFileName = QStringLiteral("penwick.lock");

const std::array<QString, 3> kSideSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

QString joined(const QString& folder, const QString& name) { return QDir::cleanPath(folder + QLatin1Char('/') + name); }

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void removeFile(const QString& path) {
  QFile file(path);
  if (!file.remove()) fail(QStringLiteral("cannot delete %1: %2").arg(path, file.errorString()));
}

// True when both files hold the same bytes; a missing file counts as empty.
bool sameContent(const QString& first, const QString& second) {
  QFile a(first);
  QFile b(second);
  const bool aExists = a.exists();
  const bool bExists = b.exists();
  if (!aExists || !bExists) return (aExists ? a.size() : 0) == (bExists ? b.size() : 0);
  if (a.size() != b.size()) return false;
  if (!a.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(first, a.errorString()));
  if (!b.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(second, b.errorString()));
  constexpr qint64 kChunk = 1 << 20;
  while (!a.atEnd()) {
    const QByteArray left = a.read(kChunk);
    const QByteArray right = b.read(kChunk);
    if (left.isEmpty() && a.error() != QFileDevice::NoError) fail(QStringLiteral("cannot read %1: %2").arg(first, a.errorString()));
    if (left != right) return false;
  }
  return true;
}

// A free name "<path>.replaced-<epoch ms>" for a file the move keeps aside (checking `suffixes` too).
QString replacedName(const QString& path, const QStringList& suffixes = {}) {
  qint64 stamp = QDateTime::currentMSecsSinceEpoch();
  for (;;) {
    const QString candidate = path + QStringLiteral(".replaced-") + QString::number(stamp);
    bool taken = QFileInfo::exists(candidate);
    for (const QString& suffix : suffixes) taken = taken || QFileInfo::exists(candidate + suffix);
    if (!taken) return candidate;
    ++stamp;
  }
}

void renameFile(const QString& from, const QString& to) {
  QFile file(from);
  if (!file.rename(to)) fail(QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, file.errorString()));
}

// Copies without ever leaving a half-written file under the target's name: the copy goes to
// "<target>.migrating" (a stale one from an interrupted run is replaced), then takes the target's place.
void copyFile(const QString& source, const QString& target) {
  const QString parent = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(parent)) fail(QStringLiteral("cannot create %1").arg(parent));
  const QString partial = target + QStringLiteral(".migrating");
  if (QFileInfo::exists(partial) || QFileInfo(partial).isSymLink()) removeFile(partial);
  QFile input(source);
  if (!input.copy(partial)) fail(QStringLiteral("cannot copy %1 to %2: %3").arg(source, partial, input.errorString()));
  if (QFileInfo::exists(target)) removeFile(target);
  renameFile(partial, target);
}

// Copies unless the target already holds the same bytes. A target that differs is kept aside under a
// ".replaced-" name first, so nothing that was already in the data folder is lost.
void copyIfChanged(const QString& source, const QString& target) {
  if (QFileInfo::exists(target)) {
    if (sameContent(source, target)) return;
    const QString kept = replacedName(target);
    renameFile(target, kept);
    qCWarning(lcAppData).noquote() << "[app-data] kept a differing" << target << "as" << kept;
  }
  copyFile(source, target);
}

// Before the database of Documents overwrites the one in the data folder: when the data folder's
// database (with its journal or write-ahead log) differs, keep it, with its side files, under
// "penwick.sqlite.replaced-<epoch ms>".
void keepDifferingDatabase(const QString& legacy, const QString& target) {
  if (!QFileInfo::exists(target)) return;
  const bool same = sameContent(legacy, target) && sameContent(legacy + QStringLiteral("-wal"), target + QStringLiteral("-wal")) &&
                    sameContent(legacy + QStringLiteral("-journal"), target + QStringLiteral("-journal"));
  if (same) return;
  const QString kept = replacedName(target, QStringList(kSideSuffixes.begin(), kSideSuffixes.end()));
  renameFile(target, kept);
  for (const QString& suffix : kSideSuffixes) {
    if (QFileInfo::exists(target + suffix)) renameFile(target + suffix, kept + suffix);
  }
  qCWarning(lcAppData).noquote() << "[app-data] kept the differing database" << target << "as" << kept;
}

// Removes `folder` and the folders below it that are empty, deepest first; anything else in them stays.
void removeEmptyFolders(const QString& folder) {
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return;
  const QFileInfoList children = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& child : children) {
    if (!child.isSymLink()) removeEmptyFolders(child.absoluteFilePath());
  }
  QDir().rmdir(folder);  // fails, as it should, while anything is left inside
}

bool moveLegacyData(const QString& documents, const QString& support) {
  const QString legacy = joined(documents, AppDataDir::kDatabaseFileName);
  if (!QFileInfo::exists(legacy)) return true;

  QStringList moved;
  try {
    if (!QDir().mkpath(support)) fail(QStringLiteral("cannot create %1").arg(support));
    for (const OwnedFolder& folder : AppDataDir::ownedAudioFolders()) {
      const QDir source(joined(documents, folder.name));
      if (!source.exists()) continue;
      const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
      for (const QFileInfo& entry : entries) {
        if (!folder.pattern.match(entry.fileName()).hasMatch()) continue;
        copyIfChanged(entry.absoluteFilePath(), joined(joined(support, folder.name), entry.fileName()));
        moved << entry.absoluteFilePath();
      }
    }
    const QString books = joined(documents, kCourseBooks);
    if (QFileInfo(books).isDir()) {
      const QDir documentsDir(documents);
      QDirIterator files(books, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        const QString file = files.next();
        const QString target = joined(support, documentsDir.relativeFilePath(file));
        copyIfChanged(file, target);
        // Only a copy that holds the same bytes lets the original go.
        if (sameContent(file, target)) moved << file;
      }
    }
    const QString target = joined(support, AppDataDir::kDatabaseFileName);
    keepDifferingDatabase(legacy, target);
    for (const QString& suffix : kSideSuffixes) {
      if (QFileInfo::exists(target + suffix)) removeFile(target + suffix);
      if (QFileInfo::exists(legacy + suffix)) {
        copyFile(legacy + suffix, target + suffix);
        moved << legacy + suffix;
      }
    }
    // Always, changed or not: a run whose move failed went on writing to the database in Documents.
    copyFile(legacy, target);
    removeFile(legacy);
  } catch (const std::exception& error) {
    qCWarning(lcAppData).noquote() << QStringLiteral("[app-data] migrate failed: ") + QString::fromUtf8(error.what());
    return false;
  }

  // The data is in place; what is left in Documents goes, and failures here change nothing.
  for (const QString& file : std::as_const(moved)) QFile::remove(file);
  QDir documentsDir(documents);
  for (const OwnedFolder& folder : AppDataDir::ownedAudioFolders()) documentsDir.rmdir(folder.name);
  removeEmptyFolders(joined(documents, kCourseBooks));
  return true;
}

// Whether a new file can be made in `folder` (the file is removed again at once).
bool folderTakesNewFiles(const QString& folder) {
  QTemporaryFile probe(joined(folder, QStringLiteral(".write-check-XXXXXX")));
  return probe.open();
}

PlatformFolders lookUpPlatformFolders() {
  PlatformFolders folders;
  folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  folders.support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folders.documents.isEmpty()) fail(QStringLiteral("the platform has no Documents folder"));
  if (folders.support.isEmpty()) fail(QStringLiteral("the platform has no application data folder"));
  return folders;
}

struct RootState {
  QMutex mutex;
  std::unique_ptr<QLockFile> lock;
  std::function<PlatformFolders()> lookup;
  bool started = false;
  QFuture<QString> root;
  std::optional<QString> resolved;
};

RootState& rootState() {
  static RootState state;
  return state;
}

bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 128) return false;
  }
  return true;
}

}  // namespace

PlatformFolders AppDataDir::platformFolders() {
  std::function<PlatformFolders()> lookup;
  {
    QMutexLocker locker(&rootState().mutex);
    lookup = rootState().lookup;
  }
  return lookup ? lookup() : lookUpPlatformFolders();
}

QCoro::Task<QString> AppDataDir::path() {
  RootState& state = rootState();
  QFuture<QString> root;
  {
    QMutexLocker locker(&state.mutex);
    if (!state.started) {
      state.started = true;
      state.root = QtConcurrent::run([] {
        const PlatformFolders folders = platformFolders();
        const QString root = moveLegacyData(folders.documents, folders.support) ? folders.support : folders.documents;
        QMutexLocker stateLocker(&rootState().mutex);
        rootState().resolved = root;
        return root;
      });
    }
    root = state.root;
  }
  try {
    co_return co_await root;
  } catch (const QUnhandledException& wrapped) {
    // QtConcurrent wraps exceptions that are not QExceptions; hand on the original.
    if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
    throw;
  }
}

AppDataDir::RootLock AppDataDir::lockDataRoot() {
  QString support;
  try {
    support = platformFolders().support;
  } catch (const std::exception& error) {
    // Without the folders there is no data root to share; the run meets the same failure where it
    // needs the root.
    qCWarning(lcAppData).noquote() << QStringLiteral("[app-data] no data root to lock: ") + QString::fromUtf8(error.what());
    return RootLock::taken;
  }
  QMutexLocker locker(&rootState().mutex);
  if (rootState().lock) return RootLock::taken;
  if (!QDir().mkpath(support)) {
    qCWarning(lcAppData).noquote() << "[app-data] cannot create" << support;
    return RootLock::folderNotWritable;
  }
  auto lock = std::make_unique<QLockFile>(joined(support, kLockFileName));
  // Held for the whole run, however long: it must never be taken over as stale while this copy lives.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    rootState().lock = std::move(lock);
    return RootLock::taken;
  }
  if (lock->error() == QLockFile::LockFailedError && folderTakesNewFiles(support)) return RootLock::heldByAnotherCopy;
  qCWarning(lcAppData).noquote() << "[app-data] cannot write the lock file in" << support << "(lock error"
                                 << int(lock->error()) << ")";
  return RootLock::folderNotWritable;
}

std::optional<QString> AppDataDir::resolvedPath() {
  QMutexLocker locker(&rootState().mutex);
  return rootState().resolved;
}

QCoro::Task<bool> AppDataDir::migrateLegacyData(QString documents, QString support) {
  co_return co_await QtConcurrent::run(moveLegacyData, documents, support);
}

QCoro::Task<QString> AppDataDir::modelRoot() {
  const std::optional<QString> programData =
      qEnvironmentVariableIsSet("ProgramData") ? std::optional<QString>(qEnvironmentVariable("ProgramData")) : std::nullopt;
  co_return windowsModelRoot(programData, platformFolders().support);
}

QString AppDataDir::windowsModelRoot(const std::optional<QString>& programData, const QString& supportPath) {
  if (isAscii(supportPath)) return supportPath;
  if (!programData || programData->isEmpty()) return supportPath;
  if (isAscii(*programData)) return joined(joined(*programData, kMakerFolder), kModelFolder);
  return supportPath;
}

bool AppDataDir::isSharedModelRoot(const QString& root) {
  const QString programData = qEnvironmentVariable("ProgramData");
  if (programData.isEmpty() || !isAscii(programData) || root.isEmpty()) return false;
  return QDir::cleanPath(root) == joined(joined(programData, kMakerFolder), kModelFolder);
}

const std::array<OwnedFolder, 2>& AppDataDir::ownedAudioFolders() {
  static const std::array<OwnedFolder, 2> folders = {
      OwnedFolder{QStringLiteral("recordings"), QRegularExpression(QStringLiteral("^(rec|merged)_"))},
      OwnedFolder{QStringLiteral("uploads"), QRegularExpression(QStringLiteral("^upload_"))},
  };
  return folders;
}

void AppDataDir::setFolderLookupForTesting(std::function<PlatformFolders()> lookup) {
  QMutexLocker locker(&rootState().mutex);
  rootState().lookup = std::move(lookup);
}

void AppDataDir::resetForTesting() {
  RootState& state = rootState();
  QFuture<QString> running;
  bool started = false;
  {
    QMutexLocker locker(&state.mutex);
    running = state.root;
    started = state.started;
  }
  if (started) {
    try {
      running.waitForFinished();
    } catch (...) {
      // A failed resolution is forgotten like a successful one.
    }
  }
  QMutexLocker locker(&state.mutex);
  state.started = false;
  state.root = QFuture<QString>();
  state.resolved.reset();
  state.lock.reset();
}
