#include "models/audio_import.h"

#include "core/background_call.h"
#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "l10n/l10n.h"
#include "models/audio_import_error.h"
#include "models/lecture_writes.h"
#include "platform/file_picker/file_picker.h"
#include "platform/platform_providers.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "services/storage/audio_path_service.h"
#include "services/storage/file_copy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The last component of a name or path; "/" and "\" both end a folder.
QString lastComponent(const QString& nameOrPath) {
  const qsizetype cut = std::max(nameOrPath.lastIndexOf(QLatin1Char('/')), nameOrPath.lastIndexOf(QLatin1Char('\\')));
  return nameOrPath.mid(cut + 1);
}

// The extension of the last component with its dot, letter case kept; empty without a dot or when the
// dot is the component's first character.
QString dottedExtension(const QString& nameOrPath) {
  const QString last = lastComponent(nameOrPath);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return QString();
  return last.mid(dot);
}

// Creates the copy's file under a name of its own in "uploads" and copies the picked file (or its bytes)
// into it; returns its path. A failure is the import's own error and leaves no file behind.
QString storeCopy(const QString& sourcePath, const QByteArray& bytes, const QString& uploads, const QString& stem,
                  const QString& extension) {
  QString target;
  try {
    target = file_copy::createUniqueFile(uploads, stem, extension);
    // The new empty file holds the name; the copy replaces it in one step.
    file_copy::storeCopy(sourcePath, bytes, target, l10n::tr().audioNotReadable(), /*replaceTarget=*/true);
  } catch (const FileCopyError& error) {
    if (!target.isEmpty()) QFile::remove(target);
    throw AudioImportError(error.message());
  }
  return target;
}

// A path resolver that answers with the path itself (a plain function: the resolver's coroutine must not
// be a lambda, whose by-value parameter GCC 12 does not keep alive across the frame).
QCoro::Task<QString> pathAsGiven(QString path) { co_return path; }

}  // namespace

namespace audio_import {

const QStringList& allowedExtensions() {
  static const QStringList extensions = {
      QStringLiteral("m4a"), QStringLiteral("mp3"),  QStringLiteral("wav"), QStringLiteral("aac"),
      QStringLiteral("caf"), QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("flac"),
      QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("amr"), QStringLiteral("mp4"),
  };
  return extensions;
}

QString copyExtension(const QString& fileName, const QString& sourcePath) {
  QString extension = dottedExtension(fileName);
  if (extension.isEmpty()) extension = dottedExtension(sourcePath);
  // Only one of the allowed extensions reaches the copy's name: whatever else a name carries stays out
  // of the path.
  if (extension.isEmpty() || !allowedExtensions().contains(extension.mid(1).toLower())) return QStringLiteral(".m4a");
  return extension;
}

QString titleOf(const QString& fileName) {
  const QString last = lastComponent(fileName);
  const QString extension = dottedExtension(last);
  const QString title = last.left(last.size() - extension.size()).trimmed();
  return title.isEmpty() ? l10n::tr().importedRecordingTitle() : title;
}

QCoro::Task<std::optional<qint64>> importAudioFile(rx::ProviderContainer& container, QString fileName,
                                                   QString sourcePath, std::optional<QByteArray> bytes,
                                                   std::shared_ptr<const Clock> clock) {
  if (!clock) clock = Clock::system();
  // Every task is made in a statement of its own before it is awaited (docs/toolchain-notes.md).
  QCoro::Task<void> seeded = container.future(databaseInitProvider);
  co_await std::move(seeded);
  const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
  const SelectQuery first = SelectQuery().limit(1);
  QCoro::Task<std::optional<Workspace>> workspaceTask = database->workspaces().getSingleOrNull(first);
  const std::optional<Workspace> workspace = co_await std::move(workspaceTask);
  QCoro::Task<std::optional<User>> userTask = database->users().getSingleOrNull(first);
  const std::optional<User> user = co_await std::move(userTask);
  if (!workspace || !user) co_return std::nullopt;

  const std::shared_ptr<DataRoot> dataRoot = container.read(dataRootProvider);
  QCoro::Task<QString> rootTask = dataRoot->path();
  const QString root = co_await std::move(rootTask);
  const QString uploads = QDir(root).filePath(QStringLiteral("uploads"));
  if (!QDir().mkpath(uploads)) throw AudioImportError(QStringLiteral("Could not create %1").arg(uploads));
  const QString stem = QStringLiteral("upload_") + QString::number(clock->epochMs());
  const QString extension = copyExtension(fileName, sourcePath);

  // The source is copied when a file lies there, else the bytes are written. The source is never
  // deleted: it is the user's own file, wherever it lies.
  QString copyFrom;
  if (!sourcePath.isEmpty() && QFileInfo(sourcePath).isFile()) copyFrom = sourcePath;
  QByteArray content;
  if (copyFrom.isEmpty()) {
    if (!bytes || bytes->isEmpty()) throw AudioImportError(l10n::tr().audioNotReadable());
    content = *bytes;
  }
  auto copy = [copyFrom, content, uploads, stem, extension] {
    return storeCopy(copyFrom, content, uploads, stem, extension);
  };
  QCoro::Task<QString> copied = background::run(std::move(copy));
  const QString target = co_await std::move(copied);

  const QString storedPath = AudioPathService::storedPathUnder(target, root);
  // The copy's absolute path is probed as it is: it lies under the container's data root already.
  const AudioPlaybackService::PathResolver asGiven = [](QString path) { return pathAsGiven(std::move(path)); };
  const AudioPlaybackService::PlayerFactory makePlayer = container.read(audioPlayerFactoryProvider);
  QCoro::Task<int> probe = AudioPlaybackService::probeDurationSec(target, makePlayer, asGiven);
  const int durationSec = co_await std::move(probe);

  RecordingsCompanion::InsertOptions options;
  options.durationSec = qint64(durationSec);
  options.audioPath = storedPath;
  options.status = QStringLiteral("uploaded");
  const RecordingsCompanion row =
      RecordingsCompanion::insert(workspace->id(), user->id(), titleOf(fileName), QStringLiteral("file"),
                                  QDateTime::currentDateTime(), std::move(options));
  const std::shared_ptr<LectureWrites> writes = container.read(lectureWritesProvider);
  QCoro::Task<qint64> insert = writes->addRecording(row);
  co_return co_await std::move(insert);
}

QCoro::Task<std::optional<qint64>> pickAndImportAudio(rx::ProviderContainer& container) {
  FilePickRequest request;
  request.extensions = allowedExtensions();
  request.withContents = true;
  request.typeName = l10n::tr().audioFilesType();
  const std::shared_ptr<FilePicker> picker = container.read(filePickerProvider);
  QCoro::Task<QList<PickedFile>> pick = picker->pickFiles(std::move(request));
  const QList<PickedFile> files = co_await std::move(pick);
  if (files.isEmpty()) co_return std::nullopt;
  const PickedFile& file = files.first();
  const QString name = file.name.isEmpty() ? file.path : file.name;
  auto allowed = [](const QString& nameOrPath) {
    const QString extension = dottedExtension(nameOrPath);
    return !extension.isEmpty() && allowedExtensions().contains(extension.mid(1).toLower());
  };
  if (!allowed(name) && !allowed(file.path)) throw AudioImportError(l10n::tr().chooseAudioFile());
  QCoro::Task<std::optional<qint64>> import = importAudioFile(container, name, file.path, file.contents);
  co_return co_await std::move(import);
}

QCoro::Task<std::vector<qint64>> importInboxAudioFiles() { co_return std::vector<qint64>(); }

}  // namespace audio_import
