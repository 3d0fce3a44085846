#include "features/recording/recording_session_notifier.h"

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "features/recording/cloud_fold.h"
#include "features/recording/left_recordings.h"
#include "features/recording/recording_session_state_error.h"
#include "l10n/l10n.h"
#include "models/lecture_writes.h"
#include "platform/platform_providers.h"
#include "services/ai/lecture_vocab.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/recording_providers.h"
#include "services/audio/recording_service.h"
#include "services/audio/recording_state_error.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/speech_service_provider.h"
#include "services/speech/speech_state_error.h"
#include "services/speech/transcription_settings.h"
#include "services/storage/audio_path_service.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

const QString kUnknownSpeaker = QStringLiteral("Unknown");

// A span whose start is not before its end is asked for with this length.
constexpr qint64 kShortSpanMs = 800;

// The text shown for a failure: a state error reads "Bad state: " and its message.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RecordingSessionStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const RecordingStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const SpeechStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const AppError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// Whether a failure is a refused microphone or speech recognition: told by the error's reason, as its
// text is in the interface language and names the permission in words of its own.
bool isRefusedPermission(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RecordingStateError& error) {
    return error.reason() == RecordingStateError::Reason::micPermissionDenied;
  } catch (const SpeechStateError& error) {
    return error.reason() == SpeechStateError::Reason::permissionOff;
  } catch (...) {
    return false;
  }
}

// Whether a failure text speaks of a refused permission (microphone or speech recognition).
bool mentionsPermission(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("denied")) ||
         lower.contains(QStringLiteral("notauthorized")) || text.contains(QStringLiteral("權限")) ||
         text.contains(QStringLiteral("不支援語音辨識"));
}

// Used minutes of a recording: whole seconds divided by 60, rounded up, within 1 to 9999; 0 under a second.
qint64 chargedMinutes(qint64 wholeSeconds) {
  if (wholeSeconds < 1) return 0;
  return std::clamp<qint64>((wholeSeconds + 59) / 60, 1, 9999);
}

// Runs a step in the background without waiting for it; its failure is ignored.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// Stops a capture that nobody waits for; the header is patched by the stop, a failure is ignored.
QCoro::Task<void> stopCaptureQuietly(std::shared_ptr<RecordingService> recorder) {
  try {
    co_await recorder->stopRecording();
  } catch (...) {
  }
}

QCoro::Task<void> ignoreStopFailure(QCoro::Task<QString> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

RecordingSessionNotifier::RecordingSessionNotifier(rx::ProviderContainer& container,
                                                   RecordingSessionEnvironment environment)
    : rx::StateNotifier<RecordingSessionState>(RecordingSessionState()),
      container_(container),
      environment_(withDefaults(std::move(environment))),
      recorder_(container.read(recordingServiceProvider)),
      speech_(container.read(speechServiceProvider)) {
  tick_.setInterval(environment_.tickInterval);
  QObject::connect(&tick_, &QTimer::timeout, &context_, [this] { onTick(); });
  QObject::connect(recorder_.get(), &RecordingService::captureFailed, &context_,
                   [this](const QString&, RecordingService::CaptureFailure reason) {
                     switch (reason) {
                       case RecordingService::CaptureFailure::diskFull:
                         onCaptureFailed(CaptureIssue::diskFull);
                         break;
                       case RecordingService::CaptureFailure::writeFailed:
                         onCaptureFailed(CaptureIssue::writeFailed);
                         break;
                       case RecordingService::CaptureFailure::streamLost:
                         onCaptureFailed(CaptureIssue::microphoneLost);
                         break;
                     }
                   });
}

RecordingSessionNotifier::~RecordingSessionNotifier() = default;

std::shared_ptr<RecordingSessionNotifier> RecordingSessionNotifier::self() {
  return std::static_pointer_cast<RecordingSessionNotifier>(shared_from_this());
}

void RecordingSessionNotifier::publish(const RecordingSessionState::Changes& changes) {
  if (disposed_) return;
  setState(state().copyWith(changes));
}

void RecordingSessionNotifier::startTick() { tick_.start(); }

void RecordingSessionNotifier::onTick() {
  if (!sessionStartMs_) return;
  const qint64 now = environment_.clock->monotonicMs();
  const std::chrono::milliseconds elapsed(now - *sessionStartMs_ - pausedTotalMs_);
  RecordingSessionState::Changes changes{.elapsed = elapsed};
  // Not one byte of sound since the capture began: the microphone delivers nothing.
  const bool heard = recorder_->capturedBytes() > 0;
  if (state().captureIssue == CaptureIssue::none && !heard && elapsed >= environment_.noAudioAfter &&
      state().status == RecordingSessionStatus::recording && recorder_->isRecording()) {
    changes.captureIssue = CaptureIssue::noAudio;
  } else if (state().captureIssue == CaptureIssue::noAudio && heard) {
    changes.captureIssue = CaptureIssue::none;
  }
  publish(changes);
}

QCoro::Task<void> RecordingSessionNotifier::toggleRecording() {
  switch (state().status) {
    case RecordingSessionStatus::idle:
    case RecordingSessionStatus::error:
      co_await start();
      break;
    case RecordingSessionStatus::recording:
      co_await pause();
      break;
    case RecordingSessionStatus::paused:
      co_await resume();
      break;
  }
}

QCoro::Task<void> RecordingSessionNotifier::start(std::optional<qint64> courseId) {
  // A stop still completing the last recording finishes first.
  if (state().isActive() || stopping_) co_return;
  const auto keep = self();
  if (state().captureIssue != CaptureIssue::none) publish({.captureIssue = CaptureIssue::none});
  std::optional<qint64> insertedId;
  std::exception_ptr failure;
  try {
    // Every task is made in a statement of its own before it is awaited (docs/toolchain-notes.md).
    // The seeding step, and the rows an earlier run left "recording" finished before this one is made.
    QCoro::Task<void> seeded = container_.future(leftRecordingsProvider);
    co_await std::move(seeded);
    const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
    const SelectQuery first = SelectQuery().limit(1);
    QCoro::Task<std::optional<Workspace>> workspaceTask = database->workspaces().getSingleOrNull(first);
    const std::optional<Workspace> workspace = co_await std::move(workspaceTask);
    QCoro::Task<std::optional<User>> userTask = database->users().getSingleOrNull(first);
    const std::optional<User> user = co_await std::move(userTask);
    if (!workspace || !user) throw RecordingSessionStateError(l10n::tr().workspaceMissing());

    RecordingsCompanion::InsertOptions options;
    options.language = state().sourceLang;
    options.translateEnabled = false;
    options.translateTargetLang = QStringLiteral("en");
    options.status = QStringLiteral("recording");
    const std::shared_ptr<RecordingRepository> recordings = container_.read(recordingRepositoryProvider);
    const RecordingsCompanion newRow =
        RecordingsCompanion::insert(workspace->id(), user->id(), l10n::tr().newRecordingTitle(),
                                    QStringLiteral("audio"), QDateTime::currentDateTime(), std::move(options));
    QCoro::Task<qint64> insert = recordings->createRecording(newRow);
    insertedId = co_await std::move(insert);

    courseName_.reset();
    courseTerms_.clear();
    QCoro::Task<void> initialized = speech_->initialize(state().sourceLang);
    co_await std::move(initialized);
    const int maxChars = TranscriptionSettings::loadMaxChars(*container_.read(preferenceStoreProvider));
    splitter_.reset();
    lastStartMs_ = 0;
    lastSpeaker_ = kUnknownSpeaker;

    // The local capture; the row knows its file from here on, so a run that ends abruptly still leads to
    // it. On the cloud path the capture starts only once the provider listens to its windows (below).
    const bool cloud = speech_->usesCloudCapture();
    QString path;
    if (!cloud) {
      QCoro::Task<QString> started = recorder_->startRecording();
      path = co_await std::move(started);
      capturePath_ = path;
      speech_->attachSttChunks(SignalStream<SttAudioWindow>(recorder_.get(), &RecordingService::sttWindow));
      speech_->attachPcm(PcmSignal(recorder_.get(), &RecordingService::pcmChunk), recorder_->capturedBytes());
      QCoro::Task<void> pathWritten = storeAudioPath(*insertedId, path);
      co_await std::move(pathWritten);
    }

    sessionStartMs_ = environment_.clock->monotonicMs();
    pausedTotalMs_ = 0;
    pauseStartMs_.reset();
    startTick();
    publish({.status = RecordingSessionStatus::recording,
             .segments = QList<LiveTranscriptSegment>(),
             .recordingId = insertedId,
             .audioPath = std::optional<QString>(AudioPathService::toStoredPath(path)),
             .maxChars = maxChars});
    // Speaker separation starts with no speakers; the lines of this recording get letters from "A" on.
    QCoro::Task<void> speakersBegun = environment_.beginSpeakers();
    co_await std::move(speakersBegun);
    if (disposed_) co_return;

    if (cloud) {
      QCoro::Task<QString> cloudStarted = startCloudCapture(*insertedId);
      path = co_await std::move(cloudStarted);
      capturePath_ = path;
      if (disposed_) {
        // The screen went away while the capture started: nobody would stop it.
        stopCaptureQuietly(recorder_);
        co_return;
      }
      publish({.audioPath = std::optional<QString>(AudioPathService::toStoredPath(path))});
    } else {
      listen();
    }
    if (courseId) {
      auto onLoaded = [weak = std::weak_ptr<RecordingSessionNotifier>(keep)](std::optional<QString> name,
                                                                             QStringList terms) {
        const auto notifier = weak.lock();
        if (!notifier || notifier->disposed_) return;
        notifier->courseName_ = name;
        notifier->courseTerms_ = terms;
        notifier->speech_->setLecturePrompt(name.value_or(QString()), terms);
      };
      loadLectureVocab(path, *courseId, courseVocabReaderOf(database), std::move(onLoaded));
    }
    levelConnection_ = QObject::connect(recorder_.get(), &RecordingService::amplitude, &context_,
                                        [this](double level) { publish({.amplitude = level}); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<void> failed = failStart(failure, insertedId);
    co_await std::move(failed);
  }
}

QCoro::Task<void> RecordingSessionNotifier::storeAudioPath(qint64 recordingId, QString path) {
  RecordingsCompanion pathUpdate;
  pathUpdate.audioPath = AudioPathService::toStoredPath(path);
  const std::shared_ptr<RecordingRepository> recordings = container_.read(recordingRepositoryProvider);
  QCoro::Task<qint64> written = recordings->updateRecording(recordingId, pathUpdate);
  co_await std::move(written);
}

QCoro::Task<QString> RecordingSessionNotifier::startCloudCapture(qint64 recordingId) {
  // The provider listens before the first window can exist.
  speech_->attachSttChunks(SignalStream<SttAudioWindow>(recorder_.get(), &RecordingService::sttWindow));
  listen();
  QCoro::Task<QString> started = recorder_->startRecording(RecordingStartOptions{.cloudWindows = true});
  const QString path = co_await std::move(started);
  QCoro::Task<void> written = storeAudioPath(recordingId, path);
  co_await std::move(written);
  co_return path;
}

QCoro::Task<void> RecordingSessionNotifier::failStart(std::exception_ptr failure, std::optional<qint64> insertedId) {
  // A failure after the tick started ends the tick too: its next update would clear the error before the
  // screen could show it, and no session runs any more.
  tick_.stop();
  sessionStartMs_.reset();
  if (insertedId) {
    try {
      const std::shared_ptr<RecordingRepository> recordings = container_.read(recordingRepositoryProvider);
      QCoro::Task<void> removed = recordings->permanentlyDeleteRecording(*insertedId);
      co_await std::move(removed);
    } catch (...) {
    }
  }
  if (recorder_->isRecording()) {
    QCoro::Task<void> cancelled = ignoreFailure(recorder_->cancelRecording());
    co_await std::move(cancelled);
  }
  QCoro::Task<void> stopped = ignoreStopFailure(speech_->stopListening());
  co_await std::move(stopped);
  QString message = failureText(failure);
  qCWarning(lcRecording).noquote() << "[recording] start failed:" << message;
  if (isRefusedPermission(failure) || mentionsPermission(message)) message = l10n::tr().micPermissionOff();
  if (disposed_) co_return;
  RecordingSessionState next = state();
  next.status = RecordingSessionStatus::error;
  next.errorMessage = message;
  setState(std::move(next));
}

void RecordingSessionNotifier::onCaptureFailed(CaptureIssue issue) {
  if (disposed_ || stopping_ || !state().isActive()) return;
  stopAfterCaptureFailure(issue);  // holds the notifier until it ends
}

QCoro::Task<void> RecordingSessionNotifier::stopAfterCaptureFailure(CaptureIssue issue) {
  const auto keep = self();
  // Stop returns the session to its initial state. The screen stays open after this stop, with the
  // notice and its language and line-length menus: they keep what was chosen, so that the next start
  // records as they say.
  const QString language = state().sourceLang;
  const int maxChars = state().maxChars;
  QCoro::Task<void> stopped = stop();
  co_await std::move(stopped);
  publish({.sourceLang = language, .maxChars = maxChars, .captureIssue = issue});
}

void RecordingSessionNotifier::listen() {
  stream_ = speech_->startListening();
  if (!stream_) return;
  eventConnection_ = QObject::connect(stream_.get(), &TranscriptStream::transcript, &context_,
                                      [this](const TranscriptEvent& event) { onTranscriptEvent(event); });
  errorConnection_ = QObject::connect(stream_.get(), &TranscriptStream::error, &context_,
                                      [this](const QString& message) { publish({.errorMessage = message}); });
}

void RecordingSessionNotifier::stopListeningToEvents() {
  QObject::disconnect(eventConnection_);
  QObject::disconnect(errorConnection_);
  stream_.reset();
}

QCoro::Task<void> RecordingSessionNotifier::pause() {
  if (state().status != RecordingSessionStatus::recording) co_return;
  const auto keep = self();
  splitter_.beginNewCycle();
  if (recorder_->isRecording()) {
    QCoro::Task<void> paused = recorder_->pauseRecording();
    co_await std::move(paused);
  }
  QCoro::Task<void> speechPaused = speech_->pauseListening();
  co_await std::move(speechPaused);
  pauseStartMs_ = environment_.clock->monotonicMs();
  tick_.stop();
  if (disposed_) co_return;
  RecordingSessionState next = state();
  next.status = RecordingSessionStatus::paused;
  setState(std::move(next));
}

QCoro::Task<void> RecordingSessionNotifier::resume() {
  if (state().status != RecordingSessionStatus::paused) co_return;
  const auto keep = self();
  if (recorder_->isRecording()) {
    QCoro::Task<void> resumed = recorder_->resumeRecording();
    co_await std::move(resumed);
  }
  QCoro::Task<void> speechResumed = speech_->resumeListening();
  co_await std::move(speechResumed);
  if (pauseStartMs_) {
    pausedTotalMs_ += environment_.clock->monotonicMs() - *pauseStartMs_;
    pauseStartMs_.reset();
  }
  startTick();
  if (disposed_) co_return;
  RecordingSessionState next = state();
  next.status = RecordingSessionStatus::recording;
  setState(std::move(next));
}

QCoro::Task<void> RecordingSessionNotifier::stop() {
  // A second stop while one runs (End pressed as a failed capture is being stopped) leaves the session to
  // the first, which completes the row once.
  if (stopping_) co_return;
  const auto keep = self();
  stopping_ = true;
  struct StopEnds {
    bool& flag;
    ~StopEnds() { flag = false; }
  } stopEnds{stopping_};
  tick_.stop();
  QObject::disconnect(levelConnection_);

  const std::optional<qint64> recordingId = state().recordingId;
  std::chrono::milliseconds duration = state().elapsed;
  QString path = state().audioPath.value_or(QString());
  if (recorder_->isRecording()) {
    try {
      QCoro::Task<RecordingStopResult> stopping = recorder_->stopRecording();
      const RecordingStopResult result = co_await std::move(stopping);
      duration = result.duration;
      path = result.path;
    } catch (...) {
      qCWarning(lcRecording) << "[recording] capture stop failed; keeping the last elapsed time";
    }
  } else if (!capturePath_.isEmpty()) {
    // The capture ended by itself (a failed write, a lost microphone): its file holds what was captured.
    try {
      QCoro::Task<std::optional<WavInfo>> inspecting = WavPcm::inspectFile(capturePath_);
      const std::optional<WavInfo> info = co_await std::move(inspecting);
      if (info) {
        duration = std::chrono::milliseconds(info->durationMs());
        path = capturePath_;
      }
    } catch (const std::exception& error) {
      qCWarning(lcRecording).noquote() << "[recording] reading the ended capture's file failed:" << error.what();
    }
  }
  QCoro::Task<void> speechStopped = ignoreStopFailure(speech_->stopListening());
  co_await std::move(speechStopped);
  stopListeningToEvents();
  QCoro::Task<bool> exists = AudioPlaybackService::fileExists(path);
  if (!co_await std::move(exists)) path = state().audioPath.value_or(QString());

  if (!recordingId) {
    resetToInitial();
    co_return;
  }

  bool charged = false;
  try {
    QCoro::Task<void> drained = finishDraftAndDrain();
    co_await std::move(drained);
    const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
    const SelectQuery first = SelectQuery().limit(1);
    QCoro::Task<std::optional<User>> userTask = database->users().getSingleOrNull(first);
    const std::optional<User> user = co_await std::move(userTask);
    const qint64 wholeSeconds = duration.count() / 1000;
    if (user && wholeSeconds >= 1) {
      const std::shared_ptr<QuotaRepository> quotas = container_.read(quotaRepositoryProvider);
      QCoro::Task<bool> deducted = quotas->deductMinutes(chargedMinutes(wholeSeconds), user->id());
      co_await std::move(deducted);
    }
    charged = true;
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] stop left the row open:" << failureText(std::current_exception());
  }

  if (charged) {
    try {
      RecordingsCompanion done;
      done.durationSec = qint64(duration.count() / 1000);
      const QString storedPath =
          path.isEmpty() || !AudioPathService::isAbsolute(path) ? path : AudioPathService::toStoredPath(path);
      if (!storedPath.isEmpty()) done.audioPath = storedPath;
      done.status = QStringLiteral("completed");
      const std::shared_ptr<LectureWrites> writes = container_.read(lectureWritesProvider);
      const qint64 id = *recordingId;
      std::function<QCoro::Task<void>()> handOver = [ready = environment_.onLectureReady, id] {
        return ready(id);
      };
      QCoro::Task<void> completed = writes->finishRecording(id, done, std::move(handOver));
      co_await std::move(completed);
    } catch (...) {
      qCWarning(lcRecording).noquote() << "[recording] completing the row failed:"
                                       << failureText(std::current_exception());
    }
  }
  resetToInitial();
}

void RecordingSessionNotifier::resetToInitial() {
  if (!disposed_) setState(RecordingSessionState());
  capturePath_.clear();
  sessionStartMs_.reset();
  pausedTotalMs_ = 0;
  pauseStartMs_.reset();
  lastSpeaker_ = kUnknownSpeaker;
}

QCoro::Task<void> RecordingSessionNotifier::addBookmark() {
  const std::optional<qint64> recordingId = state().recordingId;
  if (!recordingId || !state().isActive()) co_return;
  const auto keep = self();
  const BookmarksCompanion bookmark =
      BookmarksCompanion::insert(*recordingId, elapsedMs(), QDateTime::currentDateTime());
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QCoro::Task<qint64> inserted = database->bookmarks().insert(bookmark);
  co_await std::move(inserted);
}

void RecordingSessionNotifier::setMaxChars(int value) {
  if (disposed_) return;
  TranscriptionSettings::saveMaxChars(*container_.read(preferenceStoreProvider), value);
  publish({.maxChars = value});
}

QCoro::Task<void> RecordingSessionNotifier::setSourceLang(QString code) {
  if (disposed_) co_return;
  publish({.sourceLang = code});
  if (state().status == RecordingSessionStatus::recording) {
    QCoro::Task<void> switched = speech_->setLanguage(code);
    co_await std::move(switched);
  }
}

QCoro::Task<void> RecordingSessionNotifier::reloadSpeechEngine() {
  if (disposed_ || state().status != RecordingSessionStatus::recording) co_return;
  const auto keep = self();
  stopListeningToEvents();
  QCoro::Task<QString> stopped = speech_->stopListening();
  co_await std::move(stopped);
  QCoro::Task<void> initialized = speech_->initialize(state().sourceLang);
  co_await std::move(initialized);
  if (courseName_ || !courseTerms_.isEmpty()) speech_->setLecturePrompt(courseName_.value_or(QString()), courseTerms_);
  speech_->attachSttChunks(SignalStream<SttAudioWindow>(recorder_.get(), &RecordingService::sttWindow));
  speech_->attachPcm(PcmSignal(recorder_.get(), &RecordingService::pcmChunk), recorder_->capturedBytes());
  splitter_.beginNewCycle();
  if (!disposed_ && state().status == RecordingSessionStatus::recording) listen();
}

void RecordingSessionNotifier::dispose() {
  disposed_ = true;
  tick_.stop();
  stopListeningToEvents();
  QObject::disconnect(levelConnection_);
  if (recorder_->isRecording()) stopCaptureQuietly(recorder_);
  ignoreStopFailure(speech_->stopListening());
}

// --- The live transcript ---

void RecordingSessionNotifier::onTranscriptEvent(const TranscriptEvent& event) {
  if (disposed_ || state().status != RecordingSessionStatus::recording) return;
  if (event.cycleReset) {
    splitter_.beginNewCycle();
    return;
  }
  const QString text = event.text.trimmed();
  if (text.isEmpty()) return;
  if (speech_->usesCloudCapture()) {
    applyCloudFold(event);
    return;
  }
  if (event.isFinal) {
    splitter_.beginNewCycle();
    if (event.startMs) lastStartMs_ = *event.startMs;
    applySplit(SplitResult{QStringList{text}, QString(), std::nullopt}, event.confidence);
    return;
  }
  applySplit(splitter_.ingest(text, state().maxChars), event.confidence);
}

void RecordingSessionNotifier::applySplit(const SplitResult& result, std::optional<double> confidence) {
  QList<LiveTranscriptSegment> segments = state().segments;
  if (!segments.isEmpty() && !segments.last().isFinal) segments.removeLast();

  QStringList finals = result.finals;
  const QString attach = result.attach.value_or(QString()).trimmed();
  if (!attach.isEmpty()) {
    qsizetype lastFinal = -1;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
      if (segments.at(i).isFinal) {
        lastFinal = i;
        break;
      }
    }
    if (lastFinal < 0 || segments.at(lastFinal).isUserEdited) {
      finals.prepend(attach);
    } else {
      const LiveTranscriptSegment old = segments.at(lastFinal);
      const bool blankBetween = old.text.endsWith(QLatin1Char(' ')) || attach.startsWith(QLatin1Char(' '));
      const QString joined = blankBetween ? old.text + attach : old.text + QLatin1Char(' ') + attach;
      segments[lastFinal] = old.copyWith({.text = joined});
      appendUpdateStep(old, joined);
    }
  }

  QSet<QString> existing;
  for (const LiveTranscriptSegment& segment : segments) {
    if (segment.isFinal) existing.insert(segment.text);
  }
  for (const QString& text : finals) {
    if (text.isEmpty() || existing.contains(text)) continue;
    const qint64 start = lastStartMs_ < 1 ? elapsedMs() : lastStartMs_;
    const LiveTranscriptSegment segment{std::nullopt, lastSpeaker_, start, text, true, false, false};
    segments.append(segment);
    appendStoreStep(segment, confidence);
    lastStartMs_ = elapsedMs();
  }

  if (!result.draft.isEmpty()) {
    qint64 start = lastStartMs_;
    if (start == 0) {
      start = elapsedMs();
      lastStartMs_ = start;
    }
    segments.append(LiveTranscriptSegment{std::nullopt, lastSpeaker_, start, result.draft, false, false, false});
  } else {
    lastStartMs_ = 0;
  }
  publish({.segments = segments});
}

void RecordingSessionNotifier::applyCloudFold(const TranscriptEvent& event) {
  const CloudFoldResult result = foldCloudTranscript(lastStartMs_, elapsedMs(), event, state().segments, lastSpeaker_);
  lastStartMs_ = result.lastStartMs;
  for (const LiveTranscriptSegment& segment : result.newFinals) appendStoreStep(segment, event.confidence);
  publish({.segments = result.segments});
}

void RecordingSessionNotifier::foldDraftAsFinal() {
  if (!state().hasDraft() || state().segments.last().text.trimmed().isEmpty()) return;
  TranscriptEvent closing;
  closing.text = state().segments.last().text;
  closing.isFinal = true;
  applyCloudFold(closing);
}

void RecordingSessionNotifier::appendStoreStep(LiveTranscriptSegment segment, std::optional<double> confidence) {
  std::weak_ptr<RecordingSessionNotifier> weak = self();
  chain_.append([weak, segment, confidence] { return runStoreStep(weak, segment, confidence); });
}

void RecordingSessionNotifier::appendUpdateStep(LiveTranscriptSegment old, QString joined) {
  std::weak_ptr<RecordingSessionNotifier> weak = self();
  chain_.append([weak, old, joined] { return runUpdateStep(weak, old, joined); });
}

QCoro::Task<void> RecordingSessionNotifier::runStoreStep(std::weak_ptr<RecordingSessionNotifier> weak,
                                                         LiveTranscriptSegment segment,
                                                         std::optional<double> confidence) {
  const auto notifier = weak.lock();
  if (!notifier) co_return;
  try {
    QCoro::Task<void> stored = notifier->storeSegment(segment, confidence);
    co_await std::move(stored);
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] storing a transcript line failed:"
                                     << failureText(std::current_exception());
  }
}

QCoro::Task<void> RecordingSessionNotifier::runUpdateStep(std::weak_ptr<RecordingSessionNotifier> weak,
                                                          LiveTranscriptSegment old, QString joined) {
  const auto notifier = weak.lock();
  if (!notifier) co_return;
  try {
    QCoro::Task<void> updated = notifier->updateJoined(old, joined);
    co_await std::move(updated);
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] updating a transcript line failed:"
                                     << failureText(std::current_exception());
  }
}

QCoro::Task<void> RecordingSessionNotifier::storeSegment(LiveTranscriptSegment segment,
                                                         std::optional<double> confidence) {
  if (disposed_ || !state().recordingId) co_return;
  const qint64 recordingId = *state().recordingId;
  const qint64 endMs = elapsedMs();
  QString speaker = segment.speakerName;
  try {
    const qint64 spanEnd = segment.startMs < endMs ? endMs : segment.startMs + kShortSpanMs;
    QCoro::Task<std::optional<QString>> asked = environment_.speakerOfSpan(recordingId, segment.startMs, spanEnd);
    const std::optional<QString> assigned = co_await std::move(asked);
    if (assigned) {
      speaker = *assigned;
      lastSpeaker_ = *assigned;
    }
  } catch (...) {
  }
  TranscriptSegmentsCompanion::InsertOptions options;
  options.speakerName = speaker;
  options.endMs = endMs;
  options.translatedText = QString();
  options.confidence = confidence.value_or(0.0);
  const TranscriptSegmentsCompanion row =
      TranscriptSegmentsCompanion::insert(recordingId, segment.startMs, segment.text, std::move(options));
  const std::shared_ptr<TranscriptRepository> transcripts = container_.read(transcriptRepositoryProvider);
  QCoro::Task<qint64> insert = transcripts->addSegment(row);
  const qint64 id = co_await std::move(insert);
  if (disposed_) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  qsizetype match = -1;
  for (qsizetype i = 0; i < segments.size() && match < 0; ++i) {
    if (segments.at(i).startMs == segment.startMs && segments.at(i).text == segment.text) match = i;
  }
  for (qsizetype i = 0; i < segments.size() && match < 0; ++i) {
    if (segments.at(i).isFinal && segments.at(i).startMs == segment.startMs) match = i;
  }
  if (match < 0) co_return;
  segments[match] = segments.at(match).copyWith({.id = std::optional<qint64>(id), .speakerName = speaker});
  publish({.segments = segments});
}

QCoro::Task<void> RecordingSessionNotifier::updateJoined(LiveTranscriptSegment old, QString joined) {
  if (disposed_) co_return;
  std::optional<qint64> id = old.id;
  for (const LiveTranscriptSegment& segment : state().segments) {
    if (segment.isFinal && segment.startMs == old.startMs) {
      if (segment.id) id = segment.id;
      break;
    }
  }
  if (!id) co_return;
  TranscriptSegmentsCompanion update;
  update.originalText = joined;
  const std::shared_ptr<TranscriptRepository> transcripts = container_.read(transcriptRepositoryProvider);
  QCoro::Task<qint64> written = transcripts->updateSegment(*id, update);
  co_await std::move(written);
}

QCoro::Task<void> RecordingSessionNotifier::finishDraftAndDrain() {
  if (speech_->usesCloudCapture()) {
    foldDraftAsFinal();
  } else {
    applySplit(splitter_.flush(), std::nullopt);
  }
  QCoro::Task<void> drained = chain_.drained();
  co_await std::move(drained);
}

void RecordingSessionNotifier::forceSplit() {
  if (disposed_ || state().status != RecordingSessionStatus::recording) return;
  if (speech_->usesCloudCapture()) {
    foldDraftAsFinal();
    return;
  }
  if (!state().hasDraft() || state().segments.last().text.trimmed().isEmpty()) return;
  applySplit(splitter_.forceSplitComplete(), std::nullopt);
}

QCoro::Task<void> RecordingSessionNotifier::updateSegmentText(qint64 id, QString text) {
  if (disposed_) co_return;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) co_return;
  *it = it->copyWith({.text = trimmed, .isUserEdited = true, .isCorrecting = false});
  publish({.segments = segments});
  const auto keep = self();
  TranscriptSegmentsCompanion update;
  update.originalText = trimmed;
  const std::shared_ptr<TranscriptRepository> transcripts = container_.read(transcriptRepositoryProvider);
  QCoro::Task<qint64> written = transcripts->updateSegment(id, update);
  co_await std::move(written);
}

QCoro::Task<void> RecordingSessionNotifier::deleteSegment(qint64 id) {
  if (disposed_) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) co_return;
  segments.erase(it);
  publish({.segments = segments});
  const auto keep = self();
  const std::shared_ptr<TranscriptRepository> transcripts = container_.read(transcriptRepositoryProvider);
  QCoro::Task<qint64> removed = transcripts->deleteSegment(id);
  co_await std::move(removed);
}

void RecordingSessionNotifier::setMarkCorrecting(qint64 id, bool correcting) {
  if (disposed_) return;
  QList<LiveTranscriptSegment> segments = state().segments;
  for (LiveTranscriptSegment& segment : segments) {
    if (segment.isFinal && segment.id == id) segment = segment.copyWith({.isCorrecting = correcting});
  }
  publish({.segments = segments});
}

QCoro::Task<QString> RecordingSessionNotifier::previewCorrectSegment(qint64 id) {
  const QList<LiveTranscriptSegment>& segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) throw RecordingSessionStateError(l10n::tr().noSegmentToCorrect());
  const QString text = it->text;
  const auto keep = self();
  setMarkCorrecting(id, true);
  QString corrected;
  try {
    QCoro::Task<QString> correction = environment_.correctGrammar(state().sourceLang, text);
    corrected = co_await std::move(correction);
  } catch (...) {
    setMarkCorrecting(id, false);
    throw;
  }
  setMarkCorrecting(id, false);
  co_return corrected;
}

const rx::StateNotifierProvider<RecordingSessionNotifier> recordingSessionProvider(
    "recordingSessionProvider",
    [](rx::Ref& ref) {
      return std::make_shared<RecordingSessionNotifier>(ref.container(),
                                                        ref.watch(recordingSessionEnvironmentProvider));
    },
    rx::Lifetime::autoDispose);
