#include "features/recording/recording_session_notifier.h"

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "features/recording/capture_end.h"
#include "features/recording/left_recordings.h"
#include "features/recording/session_failures.h"
#include "features/recording/silence_watch.h"
#include "platform/platform_providers.h"
#include "services/ai/lecture_vocab.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/recording_providers.h"
#include "services/audio/recording_service.h"
#include "services/speech/speech_service_provider.h"
#include "services/speech/transcription_settings.h"
#include "services/storage/audio_path_service.h"

#include <QCoroFuture>
#include <QPromise>

namespace {

// Runs a step in the background without waiting for it; its failure is ignored.
QCoro::Task<void> ignoreFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

QCoro::Task<void> ignoreStopFailure(QCoro::Task<QString> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// Where the recording stands: the position in its WAV file while the capture runs (so the time and the
// marks follow the audio, whatever the input did), else `shown` (no capture yet, or it has ended).
std::chrono::milliseconds recordingPosition(const RecordingService& capture, std::chrono::milliseconds shown) {
  return capture.isRecording() ? capture.recordedTime() : shown;
}

}  // namespace

RecordingSessionNotifier::RecordingSessionNotifier(rx::ProviderContainer& container,
                                                   RecordingSessionEnvironment environment)
    : rx::StateNotifier<RecordingSessionState>(RecordingSessionState()),
      container_(container),
      environment_(withDefaults(std::move(environment))),
      recorder_(container.read(recordingServiceProvider)),
      speech_(container.read(speechServiceProvider)),
      preferences_(container.read(preferenceStoreProvider)),
      database_(container.read(databaseProvider)),
      rows_(container),
      transcript_(
          container, *this, [this](QList<LiveTranscriptSegment> segments) { publish({.segments = segments}); },
          environment_.speakerOfSpan, environment_.correctGrammar) {
  tick_.setInterval(environment_.tickInterval);
  QObject::connect(&tick_, &QTimer::timeout, &context_, [this] { onTick(); });
  QObject::connect(
      recorder_.get(), &RecordingService::captureFailed, &context_,
      [this](const QString&, RecordingService::CaptureFailure reason, bool fileClosed) {
        onCaptureFailed(captureIssueOf(reason), fileClosed);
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

void RecordingSessionNotifier::onTick() {
  if (!sessionStartMs_) return;
  // The time is the audio recorded: it stands while paused and while no audio arrives.
  const std::chrono::milliseconds elapsed = recordingPosition(*recorder_, state().elapsed);
  const bool capturing = state().status == RecordingSessionStatus::recording && recorder_->isRecording();
  const CaptureIssue issue = watchSilence({.current = state().captureIssue,
                                           .sinceHeard = recorder_->sinceHeard(),
                                           .soundArriving = recorder_->soundArriving(),
                                           .noAudioAfter = environment_.noAudioAfter,
                                           .capturing = capturing});
  publish({.elapsed = elapsed, .captureIssue = issue});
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
  if (state().captureIssue != CaptureIssue::none || state().rowLeftOpen) {
    publish({.captureIssue = CaptureIssue::none, .rowLeftOpen = false});
  }
  std::optional<qint64> insertedId;
  std::exception_ptr failure;
  try {
    // Every task is made in a statement of its own before it is awaited (docs/toolchain-notes.md).
    // The seeding step, and the rows an earlier run left "recording" finished before this one is made.
    QCoro::Task<void> seeded = container_.future(leftRecordingsProvider);
    co_await std::move(seeded);
    QCoro::Task<qint64> created = rows_.create(state().sourceLang);
    insertedId = co_await std::move(created);

    courseName_.reset();
    courseTerms_.clear();
    QCoro::Task<void> initialized = speech_->initialize(state().sourceLang);
    co_await std::move(initialized);
    const int maxChars = TranscriptionSettings::loadMaxChars(*preferences_);
    transcript_.reset();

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
      QCoro::Task<void> pathWritten = rows_.storeAudioPath(*insertedId, path);
      co_await std::move(pathWritten);
      if (disposed_) {
        // The screen went away while the microphone opened: nobody would stop the capture. The row keeps
        // its file, as after any dispose.
        if (recorder_->isRecording()) stopCaptureQuietly(recorder_);
        co_return;
      }
    }

    sessionStartMs_ = environment_.clock->monotonicMs();
    tick_.start();
    publish({.status = RecordingSessionStatus::recording,
             .segments = QList<LiveTranscriptSegment>(),
             .recordingId = insertedId,
             .audioPath = std::optional<QString>(AudioPathService::toStoredPath(path)),
             .maxChars = maxChars,
             .noLiveTranscript = false});
    // Speaker separation starts with no speakers; the lines of this recording get letters from "A" on.
    QCoro::Task<void> speakersBegun = environment_.beginSpeakers();
    co_await std::move(speakersBegun);
    if (disposed_) {
      // On the cloud path the screen went away before the capture began: the row has no sound and never
      // will, and would stand in the lists as a lecture being recorded. (A local capture's row keeps its
      // file; the next start finishes it.)
      if (cloud) {
        QCoro::Task<void> removed = ignoreFailure(rows_.removeFailedStart(*insertedId));
        co_await std::move(removed);
      }
      co_return;
    }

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
      const std::shared_ptr<AppDatabase> database = database_;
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
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<void> failed = failStart(failure, insertedId);
    co_await std::move(failed);
  }
}

QCoro::Task<QString> RecordingSessionNotifier::startCloudCapture(qint64 recordingId) {
  // The provider listens before the first window can exist.
  speech_->attachSttChunks(SignalStream<SttAudioWindow>(recorder_.get(), &RecordingService::sttWindow));
  listen();
  QCoro::Task<QString> started = recorder_->startRecording(RecordingStartOptions{.cloudWindows = true});
  const QString path = co_await std::move(started);
  QCoro::Task<void> written = rows_.storeAudioPath(recordingId, path);
  co_await std::move(written);
  co_return path;
}

QCoro::Task<void> RecordingSessionNotifier::failStart(std::exception_ptr failure, std::optional<qint64> insertedId) {
  // A failure after the tick started ends the tick too: its next update would clear the error before the
  // screen could show it, and no session runs any more.
  tick_.stop();
  sessionStartMs_.reset();
  if (insertedId) {
    QCoro::Task<void> removed = ignoreFailure(rows_.removeFailedStart(*insertedId));
    co_await std::move(removed);
  }
  if (recorder_->isRecording()) {
    QCoro::Task<void> cancelled = ignoreFailure(recorder_->cancelRecording());
    co_await std::move(cancelled);
  }
  QCoro::Task<void> stopped = ignoreStopFailure(speech_->stopListening());
  co_await std::move(stopped);
  const QString text = sessionFailureText(failure);
  qCWarning(lcRecording).noquote() << "[recording] start failed:" << text;
  const QString message = startFailureMessage(failure, text);
  if (disposed_) co_return;
  RecordingSessionState next = state();
  next.status = RecordingSessionStatus::error;
  next.errorMessage = message;
  setState(std::move(next));
}

void RecordingSessionNotifier::onCaptureFailed(CaptureIssue issue, bool fileClosed) {
  if (disposed_ || stopping_ || !state().isActive()) return;
  captureFileClosed_ = fileClosed;
  stopAfterCaptureFailure(issue);  // holds the notifier until it ends
}

QCoro::Task<void> RecordingSessionNotifier::stopAfterCaptureFailure(CaptureIssue issue) {
  const auto keep = self();
  // Stop returns the session to its initial state. The screen stays open after this stop, with the
  // notice and its language and line-length menus: they keep what was chosen, so that the next start
  // records as they say. Whether the row was completed, the stop has put into the state.
  const QString language = state().sourceLang;
  const int maxChars = state().maxChars;
  QCoro::Task<StoppedRow> stopped = stop();
  co_await std::move(stopped);
  publish({.sourceLang = language, .maxChars = maxChars, .captureIssue = issue});
}

void RecordingSessionNotifier::listen() {
  stream_ = speech_->startListening();
  if (!stream_) return;
  eventConnection_ = QObject::connect(stream_.get(), &TranscriptStream::transcript, &context_,
                                      [this](const TranscriptEvent& event) { onTranscriptEvent(event); });
  errorConnection_ = QObject::connect(
      stream_.get(), &TranscriptStream::error, &context_, [this](const QString& message, SttNoticeKind kind) {
        // Without a usable on-device model no live text comes for the rest of this listening.
        const bool noModel = endsLiveTranscript(kind);
        publish({.errorMessage = message,
                 .errorKind = kind,
                 .noLiveTranscript = noModel ? std::optional<bool>(true) : std::nullopt});
      });
}

void RecordingSessionNotifier::stopListeningToEvents() {
  QObject::disconnect(eventConnection_);
  QObject::disconnect(errorConnection_);
  stream_.reset();
}

QCoro::Task<void> RecordingSessionNotifier::pause() {
  if (state().status != RecordingSessionStatus::recording) co_return;
  const auto keep = self();
  transcript_.beginNewCycle();
  if (recorder_->isRecording()) {
    QCoro::Task<void> paused = recorder_->pauseRecording();
    co_await std::move(paused);
  }
  QCoro::Task<void> speechPaused = speech_->pauseListening();
  co_await std::move(speechPaused);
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
  tick_.start();
  if (disposed_) co_return;
  RecordingSessionState next = state();
  next.status = RecordingSessionStatus::recording;
  setState(std::move(next));
}

QCoro::Task<StoppedRow> RecordingSessionNotifier::stop() {
  if (stopping_) {
    // The running stop completes the row once; this caller learns what became of it all the same.
    QFuture<StoppedRow> running = *stopping_;
    const StoppedRow row = co_await running;
    co_return row;
  }
  const auto keep = self();
  QPromise<StoppedRow> outcome;
  outcome.start();
  stopping_ = outcome.future();
  StoppedRow row = StoppedRow::completed;
  std::exception_ptr failure;
  try {
    QCoro::Task<StoppedRow> stopped = stopOnce();
    row = co_await std::move(stopped);
  } catch (...) {
    failure = std::current_exception();
  }
  stopping_.reset();
  if (failure) {
    outcome.setException(failure);
    outcome.finish();
    std::rethrow_exception(failure);
  }
  outcome.addResult(row);
  outcome.finish();
  co_return row;
}

QCoro::Task<StoppedRow> RecordingSessionNotifier::stopOnce() {
  tick_.stop();

  const std::optional<qint64> recordingId = state().recordingId;
  const EndedCapture shown{state().elapsed, state().audioPath.value_or(QString()), captureFileClosed_};
  QCoro::Task<EndedCapture> ending =
      endCapture(recorder_, capturePath_, shown, environment_.sleeper, environment_.rewriteHeader);
  EndedCapture ended = co_await std::move(ending);
  QCoro::Task<void> speechStopped = ignoreStopFailure(speech_->stopListening());
  co_await std::move(speechStopped);
  stopListeningToEvents();
  QCoro::Task<bool> exists = AudioPlaybackService::fileExists(ended.path);
  if (!co_await std::move(exists)) ended.path = state().audioPath.value_or(QString());

  if (!recordingId) {
    resetToInitial();
    co_return StoppedRow::completed;
  }

  // What follows holds what it writes through (the rows' database and writer, the live transcript's
  // writer, the course pipeline): a stop that outlives its window and the provider container completes
  // the row, or fails as the closed database's statements do and leaves the row for the next start.
  bool charged = false;
  try {
    QCoro::Task<void> drained = transcript_.finish(speech_->usesCloudCapture());
    co_await std::move(drained);
    QCoro::Task<void> charging = rows_.chargeMinutes(ended.duration);
    co_await std::move(charging);
    charged = true;
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] stop left the row open:"
                                     << sessionFailureText(std::current_exception());
  }

  bool completed = false;
  // A file the stop could not close is finished, with its row, at the next start of the application.
  if (charged && ended.fileClosed) {
    try {
      QCoro::Task<void> completing =
          rows_.complete(*recordingId, ended.duration, ended.path, environment_.onLectureReady);
      co_await std::move(completing);
      completed = true;
    } catch (...) {
      qCWarning(lcRecording).noquote() << "[recording] completing the row failed:"
                                       << sessionFailureText(std::current_exception());
    }
  }
  if (completed) {
    resetToInitial();
    co_return StoppedRow::completed;
  }
  // The screen stays to tell it, with the language and line length the student chose (in one update, so
  // that the screen never shows the initial ones in between).
  RecordingSessionState leftOpen;
  leftOpen.sourceLang = state().sourceLang;
  leftOpen.maxChars = state().maxChars;
  leftOpen.rowLeftOpen = true;
  resetToInitial(std::move(leftOpen));
  co_return StoppedRow::leftOpen;
}

void RecordingSessionNotifier::resetToInitial(RecordingSessionState next) {
  if (!disposed_) setState(std::move(next));
  capturePath_.clear();
  captureFileClosed_ = true;
  sessionStartMs_.reset();
  transcript_.reset();
}

QCoro::Task<void> RecordingSessionNotifier::addBookmark() {
  const std::optional<qint64> recordingId = state().recordingId;
  if (!recordingId || !state().isActive()) co_return;
  const auto keep = self();
  // Dated by the audio under way now, not by the last tick.
  QCoro::Task<void> added = rows_.addBookmark(*recordingId, recordingPosition(*recorder_, state().elapsed).count());
  co_await std::move(added);
}

void RecordingSessionNotifier::setMaxChars(int value) {
  if (disposed_) return;
  TranscriptionSettings::saveMaxChars(*preferences_, value);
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
  transcript_.beginNewCycle();
  if (!disposed_ && state().status == RecordingSessionStatus::recording) {
    // The new engine tells again whether a live transcript comes.
    publish({.noLiveTranscript = false});
    listen();
  }
}

void RecordingSessionNotifier::dispose() {
  disposed_ = true;
  tick_.stop();
  stopListeningToEvents();
  if (recorder_->isRecording()) stopCaptureQuietly(recorder_);
  ignoreStopFailure(speech_->stopListening());
}

// --- The live transcript (LiveTranscript) ---

void RecordingSessionNotifier::onTranscriptEvent(const TranscriptEvent& event) {
  if (disposed_ || state().status != RecordingSessionStatus::recording) return;
  transcript_.onEvent(event, speech_->usesCloudCapture());
}

void RecordingSessionNotifier::forceSplit() {
  if (disposed_ || state().status != RecordingSessionStatus::recording) return;
  transcript_.forceSplit(speech_->usesCloudCapture());
}

QCoro::Task<void> RecordingSessionNotifier::updateSegmentText(qint64 id, QString text) {
  return transcript_.updateSegmentText(id, std::move(text));
}

QCoro::Task<void> RecordingSessionNotifier::deleteSegment(qint64 id) { return transcript_.deleteSegment(id); }

QCoro::Task<QString> RecordingSessionNotifier::previewCorrectSegment(qint64 id) {
  return transcript_.previewCorrectSegment(id);
}

const rx::StateNotifierProvider<RecordingSessionNotifier> recordingSessionProvider(
    "recordingSessionProvider",
    [](rx::Ref& ref) {
      return std::make_shared<RecordingSessionNotifier>(ref.container(),
                                                        ref.watch(recordingSessionEnvironmentProvider));
    },
    rx::Lifetime::autoDispose);
