#include "features/lecture/providers/lecture_file_actions.h"

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "data/repositories/transcript_repository.h"
#include "features/lecture/presentation/lecture_snacks.h"
#include "l10n/l10n.h"
#include "models/lecture_writes.h"
#include "platform/platform_providers.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "services/export/export_service_provider.h"
#include "services/export/share_origin.h"
#include "services/storage/app_data_dir.h"
#include "services/storage/audio_path_service.h"
#include "shared/dialogs/rename_recording_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Whether `absolutePath` names an existing file inside the data root's "recordings" or "uploads"
// folder, links resolved: the page deletes only audio files the application put there itself.
bool isOwnedAudioFile(const QString& absolutePath, const QString& dataRoot) {
  const QString file = QFileInfo(absolutePath).canonicalFilePath();
  if (file.isEmpty()) return false;
  for (const OwnedFolder& folder : AppDataDir::ownedAudioFolders()) {
    const QString owned = QFileInfo(QDir(dataRoot).filePath(folder.name)).canonicalFilePath();
    if (!owned.isEmpty() && file.startsWith(owned + QLatin1Char('/'))) return true;
  }
  return false;
}

// Deletes the file of a stored audio path when it exists and is the application's own; a file left in
// place is logged, never thrown: the rows are already gone or cleared.
QCoro::Task<void> deleteOwnedAudio(rx::ProviderContainer* container, qint64 recordingId, QString storedPath) {
  try {
    QCoro::Task<QString> resolving = AudioPathService::resolvePath(storedPath);
    const QString path = co_await std::move(resolving);
    if (path.isEmpty() || !QFileInfo::exists(path)) co_return;
    const std::shared_ptr<DataRoot> dataRoot = container->read(dataRootProvider);
    QCoro::Task<QString> rootTask = dataRoot->path();
    const QString root = co_await std::move(rootTask);
    if (!isOwnedAudioFile(path, root)) {
      qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << path
                                    << "lies outside the application's audio folders and is kept";
      co_return;
    }
    if (!QFile::remove(path)) {
      qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << path
                                    << "could not be deleted";
    }
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << storedPath
                                  << "was not deleted:" << rx::errorText(std::current_exception());
  }
}

// Puts `path` on the clipboard and, once the clipboard holds it, says so in a snack where the one whose
// action copied it stood. A copy that failed says nothing: the student would paste something else.
QCoro::Task<void> copyPathAndConfirm(std::shared_ptr<ViewContext> context, std::shared_ptr<ClipboardPort> clipboard,
                                     QString path) {
  try {
    QCoro::Task<void> copying = clipboard->setText(path);
    co_await std::move(copying);
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] the path" << path
                                  << "was not copied:" << rx::errorText(std::current_exception());
    co_return;
  }
  if (context->mounted()) context->snacks()->showText(l10n::tr().pathCopied());
}

// Where a file was saved, for when no file manager could show it: its name and folder (or `text`, which
// names the folder), and an action that copies the folder's path, the path the snack shows.
void snackSavedAt(const std::shared_ptr<ViewContext>& context, const std::shared_ptr<ClipboardPort>& clipboard,
                  const QString& path, const std::optional<QString>& text = std::nullopt) {
  if (!context->mounted()) return;
  const QFileInfo file(path);
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  const AppLocalizations& t = l10n::tr();
  context->snacks()->show(SnackRequest{
      .text = text.value_or(t.savedInFolder(file.fileName(), folder)),
      .actionLabel = t.copyPath(),
      .onAction = [context, clipboard, folder] { copyPathAndConfirm(context, clipboard, folder); }});  // runs on by itself
}

// A destructive file action's start: the red confirmation and, on a yes, the lecture's row as it stands
// now (none when it is gone). Anything but a yes ends the action.
struct ConfirmedLecture {
  bool confirmed = false;
  std::optional<Recording> recording;
};

QCoro::Task<ConfirmedLecture> confirmAndReadLecture(std::shared_ptr<DialogPort> dialogs,
                                                    rx::ProviderContainer* container, qint64 id, QString title,
                                                    QString body, QString confirmLabel) {
  ConfirmDialogRequest request{.title = std::move(title),
                               .body = std::move(body),
                               .cancelLabel = l10n::tr().cancel(),
                               .confirmLabel = std::move(confirmLabel),
                               .destructive = true};
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  if (co_await std::move(asking) != true) co_return ConfirmedLecture{};
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  QCoro::Task<std::optional<Recording>> reading = recordings->getRecordingById(id);
  std::optional<Recording> recording = co_await std::move(reading);
  co_return ConfirmedLecture{.confirmed = true, .recording = std::move(recording)};
}

}  // namespace

const rx::Provider<std::shared_ptr<LectureFileActions>> lectureFileActionsProvider(
    "lectureFileActionsProvider", [](rx::Ref& ref) { return std::make_shared<LectureFileActions>(ref.container()); });

QCoro::Task<void> LectureFileActions::exportTranscript(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                       bool srt, QPointer<QQuickItem> origin) {
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<ClipboardPort> clipboard = container_.read(clipboardProvider);
  try {
    // A lecture without a transcript would give an empty file reported as saved: nothing is written,
    // and the snack says that the class has no transcript (there is nothing to export yet).
    const std::shared_ptr<TranscriptRepository> transcripts = container_.read(transcriptRepositoryProvider);
    QCoro::Task<std::vector<TranscriptSegment>> reading = transcripts->getSegmentsByRecording(recordingId);
    const std::vector<TranscriptSegment> segments = co_await std::move(reading);
    if (segments.empty()) {
      lecture_snacks::showText(context, t.lectureNoTranscript());
      co_return;
    }
    const std::shared_ptr<ExportService> exports = container_.read(exportServiceProvider);
    QCoro::Task<QString> writing = srt ? exports->exportAsSrt(recordingId) : exports->exportAsText(recordingId);
    const QString path = co_await std::move(writing);
    if (!context->mounted()) co_return;
    QCoro::Task<ShareResult> sharing = exports->shareExportedFile(path, shareOriginFromContext(origin));
    const ShareResult result = co_await std::move(sharing);
    // Without a share sheet or file manager the user would learn nothing: the snack says where the file is.
    if (result == ShareResult::unavailable) snackSavedAt(context, clipboard, path);
  } catch (...) {
    lecture_snacks::showText(context, t.exportFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureFileActions::shareAudio(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                 QPointer<QQuickItem> origin) {
  rx::ProviderContainer* container = &container_;
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  QCoro::Task<std::optional<Recording>> reading = recordings->getRecordingById(recordingId);
  const std::optional<Recording> recording = co_await std::move(reading);
  if (!recording || recording->audioPath().isEmpty()) {
    lecture_snacks::showText(context, t.noAudioToShare());
    co_return;
  }
  QCoro::Task<bool> checking = AudioPlaybackService::fileExists(recording->audioPath());
  if (!co_await std::move(checking)) {
    lecture_snacks::showText(context, t.audioToShareNotFound());
    co_return;
  }
  QCoro::Task<QString> resolving = AudioPathService::resolvePath(recording->audioPath());
  const QString path = co_await std::move(resolving);
  try {
    const std::shared_ptr<AudioPlaybackService> playback = container->read(audioPlaybackServiceProvider);
    co_await playback->pause();
  } catch (...) {
    // Sharing does not depend on the pause.
  }
  if (!context->mounted()) co_return;
  const std::shared_ptr<ClipboardPort> clipboard = container->read(clipboardProvider);
  try {
    const std::shared_ptr<ExportService> exports = container->read(exportServiceProvider);
    QCoro::Task<SharedFile> sharing = exports->shareAudioFile(path, recordingId, shareOriginFromContext(origin));
    const SharedFile shared = co_await std::move(sharing);
    // Without a share sheet the student takes the shared copy from its folder, which the message names.
    if (shared.result == ShareResult::unavailable) {
      snackSavedAt(context, clipboard, shared.path,
                   t.cannotOpenShare(QDir::toNativeSeparators(QFileInfo(shared.path).absolutePath())));
    }
  } catch (...) {
    lecture_snacks::showText(context, t.shareAudioFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<bool> LectureFileActions::deleteAudio(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                  ReleasePlayer releasePlayer) {
  rx::ProviderContainer* container = &container_;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<ConfirmedLecture> asking = confirmAndReadLecture(context->dialogPort(), container, recordingId,
                                                                t.deleteAudioConfirm(), t.deleteAudioBody(),
                                                                t.deleteAudio());
  const ConfirmedLecture answer = co_await std::move(asking);
  const std::optional<Recording>& recording = answer.recording;
  if (!recording || recording->audioPath().isEmpty()) co_return false;
  const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
  // The player lets go of the file first: an open file cannot be deleted everywhere.
  QCoro::Task<void> releasing = releasePlayer();
  co_await std::move(releasing);
  QCoro::Task<void> deleting = deleteOwnedAudio(container, recordingId, recording->audioPath());
  co_await std::move(deleting);
  QCoro::Task<void> clearing = writes->clearAudio(recordingId, recording->audioPath());
  co_await std::move(clearing);
  lecture_snacks::showText(context, t.audioDeleted());
  co_return true;
}

QCoro::Task<void> LectureFileActions::rename(std::shared_ptr<ViewContext> context, std::optional<Recording> recording) {
  if (!recording) co_return;
  rx::ProviderContainer* container = &container_;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<std::optional<QString>> asking = showRenameRecordingDialog(*context, recording->title());
  const std::optional<QString> title = co_await std::move(asking);
  if (!title || *title == recording->title() || !context->mounted()) co_return;
  const qint64 id = recording->id();
  try {
    const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
    QCoro::Task<void> writing = writes->rename(id, *title);
    co_await std::move(writing);
    lecture_snacks::showText(context, t.renamed());
  } catch (...) {
    lecture_snacks::showText(context, t.renameFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureFileActions::deleteLecture(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                    ReleasePlayer releasePlayer) {
  rx::ProviderContainer* container = &container_;
  const qint64 id = recordingId;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<ConfirmedLecture> asking = confirmAndReadLecture(context->dialogPort(), container, id,
                                                                t.deleteLectureConfirm(), t.deleteLectureBody(),
                                                                t.deleteLabel());
  const ConfirmedLecture answer = co_await std::move(asking);
  if (!answer.confirmed) co_return;
  const QString audioPath = answer.recording ? answer.recording->audioPath() : QString();
  const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
  if (!audioPath.isEmpty()) {
    QCoro::Task<void> releasing = releasePlayer();
    co_await std::move(releasing);
  }
  QCoro::Task<void> removing = writes->deleteLecture(id, audioPath);
  co_await std::move(removing);
  if (!audioPath.isEmpty()) {
    QCoro::Task<void> deleting = deleteOwnedAudio(container, id, audioPath);
    co_await std::move(deleting);
  }
  if (context->mounted()) context->nav()->pop();
}
