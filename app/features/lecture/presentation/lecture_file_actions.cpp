// The lecture page's operations on the lecture's files and row: the transcript's export, sharing the
// audio, deleting the audio only, renaming and deleting the lecture.

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "features/courses/providers/course_providers.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/widgets/rename_recording_dialog.h"
#include "features/recording/recordings_list_provider.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "services/export/export_service_provider.h"
#include "services/export/share_origin.h"
#include "services/storage/app_data_dir.h"
#include "services/storage/audio_path_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Whether `absolutePath` names an existing file inside the data root's "recordings" or "uploads"
// folder, links resolved: the page deletes only audio files the application put there itself.
bool isOwnedAudioFile(const QString& absolutePath, const QString& dataRoot) {
  // canonicalFilePath follows links and returns an empty string for a file that does not exist. A
  // link placed in "recordings" is therefore judged by the file it points to, not by where the
  // link lies.
  const QString file = QFileInfo(absolutePath).canonicalFilePath();
  if (file.isEmpty()) return false;
  for (const OwnedFolder& folder : AppDataDir::ownedAudioFolders()) {
    // The folder is resolved like the file, because a data root reached through a link would
    // otherwise share no prefix with the resolved file path.
    const QString owned = QFileInfo(QDir(dataRoot).filePath(folder.name)).canonicalFilePath();
    // A folder that does not exist resolves to an empty string; without the first test the prefix
    // would be just "/", which starts every absolute Unix path. The added slash keeps siblings
    // out: "/data/recordings/a.m4a" matches "/data/recordings", "/data/recordings_old/a.m4a" does
    // not.
    if (!owned.isEmpty() && file.startsWith(owned + QLatin1Char('/'))) return true;
  }
  return false;
}

// Deletes the file of a stored audio path when it exists and is the application's own; a file left in
// place is logged, never thrown: the rows are already gone or cleared.
QCoro::Task<void> deleteOwnedAudio(rx::ProviderContainer* container, qint64 recordingId, QString storedPath) {
  // The try spans path resolution and the data root lookup as well, so a failure in either still
  // lets the callers go on to their remaining steps, such as clearing the row's path or reloading
  // the lists.
  try {
    QCoro::Task<QString> resolving = AudioPathService::resolvePath(storedPath);
    const QString path = co_await std::move(resolving);
    // A file that is already gone ends the work without a log entry, since nothing is left in
    // place.
    if (path.isEmpty() || !QFileInfo::exists(path)) co_return;
    const std::shared_ptr<DataRoot> dataRoot = container->read(dataRootProvider);
    QCoro::Task<QString> rootTask = dataRoot->path();
    const QString root = co_await std::move(rootTask);
    if (!isOwnedAudioFile(path, root)) {
      qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << path
                                    << "lies outside the application's audio folders and is kept";
      co_return;
    }
    // QFile::remove reports failure through its return value, not an exception, so the catch below
    // would not see it.
    if (!QFile::remove(path)) {
      qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << path
                                    << "could not be deleted";
    }
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId << ": the audio file" << storedPath
                                  << "was not deleted:" << rx::errorText(std::current_exception());
  }
}

// Takes the shared context and not the view model, so a coroutine can call it after the view model
// is gone. Once the page is no longer mounted the message is dropped.
void snackOn(const std::shared_ptr<ViewContext>& context, const QString& text) {
  if (context->mounted()) context->snacks()->showText(text);
}

// Where a file was saved, for when no file manager could show it: its name and folder, and an action that
// puts its whole path on the clipboard.
void snackSavedAt(const std::shared_ptr<ViewContext>& context, const std::shared_ptr<ClipboardPort>& clipboard,
                  const QString& path, const std::optional<QString>& text = std::nullopt) {
  if (!context->mounted()) return;
  const QFileInfo file(path);
  const AppLocalizations& t = l10n::tr();
  // For "/home/u/docs/a.srt" the default text names "a.srt" and "/home/u/docs", while the action
  // copies the full path. The action runs after this function has returned, so it holds its own
  // clipboard pointer and path.
  context->snacks()->show(SnackRequest{
      .text = text.value_or(t.savedInFolder(file.fileName(), QDir::toNativeSeparators(file.absolutePath()))),
      .actionLabel = t.copyPath(),
      .onAction = [clipboard, path = QDir::toNativeSeparators(file.absoluteFilePath())] { clipboard->setText(path); }});
}

// A destructive file action's start: the red confirmation and, on a yes, the lecture's row as it stands
// now (none when it is gone). Anything but a yes ends the action.
struct ConfirmedLecture {
  // Kept apart from the row because "yes, but the row is gone" matters: deleteAudioOnly then
  // stops, deleteLecture carries on.
  bool confirmed = false;
  std::optional<Recording> recording;
};

// The dialog port and the strings are taken by value: they move into the coroutine's frame and
// outlive the caller's temporaries while the dialog is open. The container is a plain pointer and
// must outlive the wait.
QCoro::Task<ConfirmedLecture> confirmAndReadLecture(std::shared_ptr<DialogPort> dialogs,
                                                    rx::ProviderContainer* container, qint64 id, QString title,
                                                    QString body, QString confirmLabel) {
  ConfirmDialogRequest request{.title = std::move(title),
                               .body = std::move(body),
                               .cancelLabel = l10n::tr().cancel(),
                               .confirmLabel = std::move(confirmLabel),
                               .destructive = true};
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  // The answer has three forms: true, false and none. Comparing the optional with true treats none
  // like false, so the result then has neither the mark nor a row.
  if (co_await std::move(asking) != true) co_return ConfirmedLecture{};
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  // Read after the answer, because the row can change while the dialog is open and the callers act
  // on its audio path.
  QCoro::Task<std::optional<Recording>> reading = recordings->getRecordingById(id);
  std::optional<Recording> recording = co_await std::move(reading);
  co_return ConfirmedLecture{.confirmed = true, .recording = std::move(recording)};
}

}  // namespace

QCoro::Task<void> LectureDetailViewModel::releasePlayer() {
  const QPointer<LecturePlayerBarController> player = playerKey_;
  if (!player) co_return;
  // Awaited, so a caller that awaits this method reaches its file deletion only once the player's
  // disposal has ended.
  co_await player->disposePlayer();
}

// Writes the transcript file, then offers it for sharing. Whatever is needed after a suspension is
// copied to locals first, since the view model can be destroyed or given another recording id
// meanwhile.
QCoro::Task<void> LectureDetailViewModel::exportTranscript(bool srt) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<ClipboardPort> clipboard = container().read(clipboardProvider);
  try {
    const std::shared_ptr<ExportService> exports = container().read(exportServiceProvider);
    QCoro::Task<QString> writing = srt ? exports->exportAsSrt(id) : exports->exportAsText(id);
    const QString path = co_await std::move(writing);
    // The file is already written here; leaving the page skips just the sharing.
    if (!self || !context->mounted()) co_return;
    // Taken after the export has ended, so the sheet opens at the page item's current place. From
    // here on the view model is not used, and it may go away while the sheet is open.
    const std::optional<QRectF> origin = shareOriginFromContext(self->pageItem_);
    QCoro::Task<ShareResult> sharing = exports->shareExportedFile(path, origin);
    const ShareResult result = co_await std::move(sharing);
    // Without a share sheet or file manager the user would learn nothing: the snack says where the file is.
    if (result == ShareResult::unavailable) snackSavedAt(context, clipboard, path);
  } catch (...) {
    snackOn(context, t.exportFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureDetailViewModel::shareAudioFile() {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  // The row is read from the repository, not from the shown data, so an audio path cleared since
  // the page loaded is noticed.
  QCoro::Task<std::optional<Recording>> reading = recordings->getRecordingById(id);
  const std::optional<Recording> recording = co_await std::move(reading);
  if (!recording || recording->audioPath().isEmpty()) {
    snackOn(context, t.noAudioToShare());
    co_return;
  }
  QCoro::Task<bool> checking = AudioPlaybackService::fileExists(recording->audioPath());
  if (!co_await std::move(checking)) {
    snackOn(context, t.audioToShareNotFound());
    co_return;
  }
  QCoro::Task<QString> resolving = AudioPathService::resolvePath(recording->audioPath());
  const QString path = co_await std::move(resolving);
  try {
    // The pause has its own try, so that its failure is not reported as a failed share.
    const std::shared_ptr<AudioPlaybackService> playback = container->read(audioPlaybackServiceProvider);
    co_await playback->pause();
  } catch (...) {
    // Sharing does not depend on the pause.
  }
  if (!self || !context->mounted()) co_return;
  const std::optional<QRectF> origin = shareOriginFromContext(self->pageItem_);
  const std::shared_ptr<ClipboardPort> clipboard = container->read(clipboardProvider);
  try {
    const std::shared_ptr<ExportService> exports = container->read(exportServiceProvider);
    QCoro::Task<SharedFile> sharing = exports->shareAudioFile(path, id, origin);
    const SharedFile shared = co_await std::move(sharing);
    // Without a share sheet the student takes the shared copy from its folder, which the message names.
    if (shared.result == ShareResult::unavailable) {
      // The path shown and copied is the one the service returned for the shared copy, not that of
      // the stored recording.
      snackSavedAt(context, clipboard, shared.path,
                   t.cannotOpenShare(QDir::toNativeSeparators(QFileInfo(shared.path).absolutePath())));
    }
  } catch (...) {
    snackOn(context, t.shareAudioFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureDetailViewModel::deleteAudioOnly() {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<ConfirmedLecture> asking = confirmAndReadLecture(context->dialogPort(), container, id,
                                                                t.deleteAudioConfirm(), t.deleteAudioBody(),
                                                                t.deleteAudio());
  const ConfirmedLecture answer = co_await std::move(asking);
  const std::optional<Recording>& recording = answer.recording;
  // This one test also covers a refusal, because the row is filled in only after a yes.
  if (!recording || recording->audioPath().isEmpty()) co_return;
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  // The player lets go of the file first: an open file cannot be deleted everywhere.
  if (self) {
    QCoro::Task<void> releasing = self->releasePlayer();
    co_await std::move(releasing);
  }
  QCoro::Task<void> deleting = deleteOwnedAudio(container, id, recording->audioPath());
  co_await std::move(deleting);
  RecordingsCompanion change;
  // An empty path is what the other operations here take to mean "no audio". It is written even
  // when deleteOwnedAudio kept the file or failed, as that function returns normally in those
  // cases.
  change.audioPath = QString();
  QCoro::Task<qint64> writing = recordings->updateRecording(id, std::move(change));
  co_await std::move(writing);
  if (!self || !context->mounted()) co_return;
  // Set before the reload is requested, so the page stops offering the audio without waiting for
  // the new data.
  self->setAudioAvailable(false);
  container->invalidate(lectureDetailProvider(id));
  snackOn(context, t.audioDeleted());
}

QCoro::Task<void> LectureDetailViewModel::renameRecording(std::optional<Recording> recording) {
  if (!recording) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<std::optional<QString>> asking = showRenameRecordingDialog(*context, recording->title());
  const std::optional<QString> title = co_await std::move(asking);
  // None means the dialog gave no title. An unchanged title ends here too, with no write, reload
  // or snack.
  if (!title || *title == recording->title() || !context->mounted()) co_return;
  const qint64 id = recording->id();
  try {
    // Looked up before the write and inside the try: if the lookup fails, the title stays as it
    // was and the user sees the failure.
    QCoro::Task<std::optional<qint64>> courseOf = container->future(lectureCourseIdProvider(id));
    const std::optional<qint64> courseId = co_await std::move(courseOf);
    const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
    RecordingsCompanion change;
    change.title = *title;
    QCoro::Task<qint64> writing = recordings->updateRecording(id, std::move(change));
    co_await std::move(writing);
    // No mounted check comes before these: the title is stored, so the cached data must reload
    // even if the page was left. The course's list is reloaded only when the lecture belongs to a
    // course.
    container->invalidate(lectureDetailProvider(id));
    container->invalidate(recordingsListProvider);
    container->invalidate(lectureCourseNamesProvider);
    if (courseId) container->invalidate(courseLecturesProvider(*courseId));
    snackOn(context, t.renamed());
  } catch (...) {
    snackOn(context, t.renameFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureDetailViewModel::deleteLecture() {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<ConfirmedLecture> asking = confirmAndReadLecture(context->dialogPort(), container, id,
                                                                t.deleteLectureConfirm(), t.deleteLectureBody(),
                                                                t.deleteLabel());
  const ConfirmedLecture answer = co_await std::move(asking);
  if (!answer.confirmed) co_return;
  // Copied now, because after the row is deleted nothing else here tells where the file is. A row
  // that is already gone gives an empty path, which skips the player and file steps below.
  const QString audioPath = answer.recording ? answer.recording->audioPath() : QString();
  const std::shared_ptr<RecordingRepository> recordings = container->read(recordingRepositoryProvider);
  // The course is read before its link row goes with the lecture, so that its list can be reloaded.
  QCoro::Task<std::optional<qint64>> courseOf = container->future(lectureCourseIdProvider(id));
  const std::optional<qint64> courseId = co_await std::move(courseOf);
  if (self && !audioPath.isEmpty()) {
    QCoro::Task<void> releasing = self->releasePlayer();
    co_await std::move(releasing);
  }
  // The row goes before the file: if this throws, the lecture keeps its audio. In the opposite
  // case, a file that cannot be deleted, a log entry is written and the deletion still completes.
  QCoro::Task<void> removing = recordings->permanentlyDeleteRecording(id);
  co_await std::move(removing);
  if (!audioPath.isEmpty()) {
    QCoro::Task<void> deleting = deleteOwnedAudio(container, id, audioPath);
    co_await std::move(deleting);
  }
  container->invalidate(recordingsListProvider);
  container->invalidate(lectureCourseNamesProvider);
  container->invalidate(lectureCourseIdProvider(id));
  if (courseId) container->invalidate(courseLecturesProvider(*courseId));
  // Checked because the user may have left during the waits; a pop would then close a different
  // page.
  if (context->mounted()) context->nav()->pop();
}
