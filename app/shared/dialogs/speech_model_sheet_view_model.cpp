/*
 * Drives the sheet that checks and downloads one speech model. Setting the engine name starts
 * prepare(), which creates the model and runs checkReady(); download() then runs runDownload(),
 * which ends in another check. The flows copy state_, change the copy and pass it to update(), the
 * one place that replaces it and signals the change. Coroutines and callbacks can outlive the
 * sheet, so they hold a QPointer to it and test that before touching members.
 */
#include "shared/dialogs/speech_model_sheet_view_model.h"

#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_refusals.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

namespace {

// How often the countdown to the next attempt is read again.
constexpr std::chrono::milliseconds kRetryTick(250);

}  // namespace

SpeechModelSheetViewModel::SpeechModelSheetViewModel(QObject* parent) : ScreenViewModel(parent) {
  retryTick_.setInterval(kRetryTick);
  connect(&retryTick_, &QTimer::timeout, this, &SpeechModelSheetViewModel::refreshRetry);
}

SpeechModelSheetViewModel::SpeechModelSheetViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  retryTick_.setInterval(kRetryTick);
  connect(&retryTick_, &QTimer::timeout, this, &SpeechModelSheetViewModel::refreshRetry);
}

SpeechModelSheetViewModel::~SpeechModelSheetViewModel() {
  // The sheet is gone: a download still running stops (its partial files stay for a later resume).
  if (model_ && state_.downloading) model_->cancel();
}

QString SpeechModelSheetViewModel::engineName() const { return engineSet_ ? liveSttEngineName(engine_) : QString(); }

void SpeechModelSheetViewModel::setEngineName(const QString& name) {
  // A later name is ignored even when it differs, since model_ and the running flows belong to the
  // first engine. An unknown name leaves engineSet_ false, so a valid one can still follow.
  if (engineSet_) return;  // one model per sheet
  for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
    if (name != liveSttEngineName(engine)) continue;
    engineSet_ = true;
    engine_ = engine;
    emit engineChanged();
    emit stateChanged();
    runFlow(prepare());
    return;
  }
}

QString SpeechModelSheetViewModel::downloadLabel() const {
  const AppLocalizations& t = l10n::tr();
  return ready() ? t.speechModelRedownload() : t.speechModelDownload();
}

QString SpeechModelSheetViewModel::copyPathLabel() const { return l10n::tr().copyPath(); }

QString SpeechModelSheetViewModel::copyablePath() const {
  if (state_.downloading) return {};
  // A settings file from a failed download takes precedence over the folder that cannot keep a
  // copy. During a download neither is offered.
  return state_.settingsFile.isEmpty() ? state_.cannotKeepFolder : state_.settingsFile;
}

void SpeechModelSheetViewModel::copyShownPath() {
  const QString path = copyablePath();
  if (path.isEmpty()) return;
  runFlow(copyPath(path));
}

QCoro::Task<void> SpeechModelSheetViewModel::copyPath(QString path) {
  const QPointer<SpeechModelSheetViewModel> self(this);
  const std::shared_ptr<ClipboardPort> clipboard = read(clipboardProvider);
  // Kept because `path` is moved into the clipboard call, while the comparison after the wait
  // still needs it.
  const QString copied = path;
  QCoro::Task<void> copying = clipboard->setText(std::move(path));
  co_await std::move(copying);
  // The copy leaves no trace on the screen: the sheet says that it happened (a snack would lie under
  // the sheet), while the failure that named the path is shown.
  if (!self || self->copyablePath() != copied) co_return;
  // Set directly and not through update(), which would clear it again.
  self->copied_ = true;
  emit self->stateChanged();
}

void SpeechModelSheetViewModel::update(const SpeechModelSheetState& next) {
  state_ = next;
  // Any state change withdraws the "copied" note, as the path on the screen may be another one by
  // then.
  copied_ = false;
  // Stops the countdown both when the retry has been cleared and when it has reached zero, so
  // callers need not stop the timer themselves.
  if (!state_.retry || state_.retry->remainingMs <= 0) retryTick_.stop();
  emit stateChanged();
}

void SpeechModelSheetViewModel::refreshRetry() {
  if (!state_.retry || !model_) return;
  SpeechModelSheetState next = state_;
  // Computed from the stored due time rather than by subtracting ticks, so late ticks add no
  // drift: due at 10000 with the clock at 9400 leaves 600. Past the due time it stays at 0, and
  // update() then stops the timer.
  next.retry->remainingMs = std::max<qint64>(0, retryAtMs_ - model_->clock()->monotonicMs());
  update(next);
}

// Creates the model and then checks it. A failed creation leaves model_ empty, and with it
// cancel() and refreshRetry() without effect.
QCoro::Task<void> SpeechModelSheetViewModel::prepare() {
  QPointer<SpeechModelSheetViewModel> self(this);
  const std::shared_ptr<LiveSttModelFactory> factory = read(liveSttModelFactoryProvider);
  const LiveSttEngine engine = engine_;
  std::shared_ptr<LiveSttModel> model;
  try {
    QCoro::Task<std::shared_ptr<LiveSttModel>> creating = factory->create(engine);
    model = co_await std::move(creating);
  } catch (const std::exception& error) {
    // Readiness stays unknown, so the download button stays disabled.
    qCWarning(lcScreen).noquote() << "[speech-model] model unavailable:" << QString::fromUtf8(error.what());
    co_return;
  }
  // The sheet may have closed while the model was created; no member may be touched then.
  if (!self) co_return;
  model_ = std::move(model);
  emit stateChanged();
  QCoro::Task<void> checking = checkReady();
  co_await std::move(checking);
}

QCoro::Task<void> SpeechModelSheetViewModel::checkReady() {
  QPointer<SpeechModelSheetViewModel> self(this);
  // The local pointer keeps the model alive through both waits, even when the sheet and its model_
  // go meanwhile.
  const std::shared_ptr<LiveSttModel> model = model_;
  LiveSttSetState found = LiveSttSetState::missing;
  LiveSttOwnCopy ownCopy;
  try {
    QCoro::Task<LiveSttSetState> checking = model->setState();
    found = co_await std::move(checking);
    QCoro::Task<LiveSttOwnCopy> locating = model->ownCopy();
    ownCopy = co_await std::move(locating);
  } catch (const std::exception& error) {
    qCWarning(lcScreen).noquote() << "[speech-model] readiness check failed:" << QString::fromUtf8(error.what());
    // The state stays as it was, so a failed check neither withdraws an earlier readiness nor
    // claims a new one.
    co_return;
  }
  if (!self) co_return;
  // Copied only after the waits, so changes made meanwhile are kept. The error and settings file
  // of a failed download survive the check that follows it for the same reason.
  SpeechModelSheetState next = state_;
  // A refused set counts as ready too; `refused` is what tells the two apart.
  next.ready = found != LiveSttSetState::missing;
  next.refused = found == LiveSttSetState::refused;
  next.ownCopyFolder = ownCopy.folder ? QDir::toNativeSeparators(*ownCopy.folder) : QString();
  next.cannotKeep = ownCopy.cannotKeep ? speechModelFailureText(*ownCopy.cannotKeep, QString()) : QString();
  next.cannotKeepFolder = ownCopy.cannotKeep ? QDir::toNativeSeparators(ownCopy.cannotKeep->file()) : QString();
  update(next);
}

void SpeechModelSheetViewModel::download() {
  if (!canDownload()) return;
  SpeechModelSheetState next = state_;
  // Set before the flow starts, because cancel() and the destructor act only while this flag is
  // on.
  next.downloading = true;
  next.waitingForOther = false;
  next.receivedBytes = 0;
  next.error.clear();
  next.settingsFile.clear();
  update(next);
  runFlow(runDownload());
}

void SpeechModelSheetViewModel::cancel() {
  if (model_ && state_.downloading) model_->cancel();
}

QCoro::Task<void> SpeechModelSheetViewModel::runDownload() {
  QPointer<SpeechModelSheetViewModel> self(this);
  // Held by the coroutine itself, so the model outlives the sheet until the cancelled download has
  // returned.
  const std::shared_ptr<LiveSttModel> model = model_;
  std::function<void(qint64)> onProgress = [self](qint64 received) {
    if (!self) return;
    SpeechModelSheetState next = self->state_;
    next.receivedBytes = received;
    next.retry.reset();  // the retried attempt is under way
    self->update(next);
  };
  std::function<void(const LiveSttRetry&)> onRetry = [self, model](const LiveSttRetry& retry) {
    if (!self) return;
    // The callback names the coming attempt, so the failed one is one less: nextAttempt 3 logs
    // attempt 2.
    qCInfo(lcScreen).noquote() << "[speech-model] attempt" << retry.nextAttempt - 1 << "failed; the next in"
                               << retry.delay.count() << "ms";
    // The due time is taken from the model's monotonic clock, the same one refreshRetry() reads,
    // so changes to the wall clock do not disturb the countdown.
    self->retryAtMs_ = model->clock()->monotonicMs() + retry.delay.count();
    SpeechModelSheetState next = self->state_;
    next.retry = SpeechModelRetryWait{retry.nextAttempt, retry.maxAttempts, retry.delay.count()};
    self->update(next);
    // Started after update(), which stops the timer for a delay of 0; such a retry needs no
    // countdown.
    if (retry.delay.count() > 0) self->retryTick_.start();
  };
  std::function<void(bool)> onWaiting = [self](bool waiting) {
    if (!self) return;
    qCInfo(lcScreen).noquote() << (waiting ? "[speech-model] waiting for another download of the model"
                                           : "[speech-model] the other download of the model has ended");
    SpeechModelSheetState next = self->state_;
    next.waitingForOther = waiting;
    self->update(next);
  };
  // Where the settings live, read before the first wait: a failure from an address set by hand shows this
  // path, and Copy path puts the same text on the clipboard.
  const std::shared_ptr<PreferenceStore> store = read(preferenceStoreProvider);
  const QString settingsFile = QDir::toNativeSeparators(store->filePath());
  const LiveSttEngine engine = engine_;
  // The student asks for the download: an earlier refusal of the addresses no longer holds it back.
  try {
    live_stt_refusals::forget(*store, engine);
  } catch (const std::exception& failure) {
    // Only logged: settings that cannot be written do not keep the download from starting.
    qCWarning(lcScreen).noquote() << "[speech-model] cannot forget the refused address:" << QString::fromUtf8(failure.what());
  }
  QString error;
  QString failureSettingsFile;
  bool succeeded = false;
  try {
    QCoro::Task<LiveSttPaths> downloading =
        model->redownload(std::move(onProgress), std::move(onRetry), std::move(onWaiting));
    co_await std::move(downloading);
    succeeded = true;
  } catch (const LiveSttDownloadCancelled&) {
    // Cancelled by the user or by closing the sheet: no error line.
  } catch (const LiveSttDownloadError& failure) {
    qCWarning(lcScreen).noquote() << "[speech-model] download failed:" << failure.message();
    error = speechModelFailureText(failure, settingsFile);
    // Only this cause offers the settings path for copying; other download errors leave
    // failureSettingsFile empty.
    if (failure.cause() == LiveSttDownloadError::Cause::otherVersion) {
      failureSettingsFile = settingsFile;
      // Not downloaded again at a recording's start while the addresses stay.
      try {
        live_stt_refusals::remember(*store, model->sources(), engine, failure.settings());
      } catch (const std::exception& stored) {
        // Caught here so that a failed write does not replace the download error already prepared
        // for the sheet.
        qCWarning(lcScreen).noquote() << "[speech-model] cannot remember the refused address:"
                                      << QString::fromUtf8(stored.what());
      }
    }
  } catch (const std::exception& failure) {
    error = QString::fromUtf8(failure.what());
  }
  // Remembering the refusal above works without the sheet; everything from here on needs it.
  if (!self) co_return;
  SpeechModelSheetState next = state_;
  next.downloading = false;
  next.waitingForOther = false;
  next.retry.reset();
  // Without success the earlier `ready` and `refused` stand, so a failed or cancelled download
  // does not itself mark an existing model as missing.
  if (succeeded) {
    next.ready = true;
    next.refused = false;
  }
  next.error = error;
  next.settingsFile = failureSettingsFile;
  update(next);
  // Runs after a cancellation or a reported failure too, and reads what is really there. If this
  // check fails, the values set above remain.
  QCoro::Task<void> checking = checkReady();
  co_await std::move(checking);
}
