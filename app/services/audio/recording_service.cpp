#include "services/audio/recording_service.h"

#include "services/audio/background_capture.h"
#include "services/audio/pcm_tee_writer.h"

#include "core/app_error.h"
#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "platform/recorder/sound_server_silent_error.h"

#include <QCoroSignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

QString errorText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

RecordingService::RecordingService(std::unique_ptr<AudioRecorder> recorder, Options options, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder)), options_(std::move(options)) {
  if (!options_.clock) options_.clock = Clock::system();
  levelTimer_.setInterval(options_.levelInterval);
  connect(&levelTimer_, &QTimer::timeout, this, [this] {
    watchInput();
    publishLevel();
  });
}

RecordingService::~RecordingService() {
  // Normally `dispose` ran; if not, end a running capture as far as it can be done without waiting.
  disconnect(pcmConnection_);
  levelTimer_.stop();
  if (tee_) {
    try {
      tee_->close();
    } catch (...) {
    }
  }
  if (recording_) BackgroundCapture::end();
  if (!disposed_ && recorder_) recorder_->release();
}

qint64 RecordingService::nowMs() const { return options_.clock->monotonicMs(); }

double RecordingService::levelFromDbfs(double dbfs) {
  if (std::isnan(dbfs)) return 0.0;
  return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

QCoro::Task<bool> RecordingService::requestPermission() { co_return co_await recorder_->hasPermission(); }

QCoro::Task<QString> RecordingService::createAudioPath() {
  const QString root = co_await options_.dataRoot();
  const QString folder = QDir::cleanPath(QDir(root).absoluteFilePath(QStringLiteral("recordings")));
  makeAudioFolder(folder);
  co_return folder + QStringLiteral("/rec_") + QString::number(options_.clock->epochMs()) + QStringLiteral(".wav");
}

QCoro::Task<QString> RecordingService::startRecording(RecordingStartOptions options) {
  // A start still waiting for permission or the data root counts as a capture in progress too, so a
  // double start cannot open the same file twice.
  if (recording_ || starting_) throw RecordingStateError(RecordingStateError::Reason::recordingInProgress);
  starting_ = true;
  cancelWhileStarting_ = false;
  writeFailed_ = false;
  std::exception_ptr failure;
  QString path;
  try {
    if (!co_await requestPermission()) throw RecordingStateError(RecordingStateError::Reason::micPermissionDenied);
    if (cancelWhileStarting_) throw RecordingStateError(RecordingStateError::Reason::noActiveRecording);
    path = co_await createAudioPath();
    if (cancelWhileStarting_) throw RecordingStateError(RecordingStateError::Reason::noActiveRecording);
    auto tee = std::make_shared<PcmTeeWriter>(path, options_.maxWavDataBytes, options_.wavHeaderRefreshBytes,
                                              options_.captureFile);
    tee->open();
    path_ = path;
    tee_ = std::move(tee);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    starting_ = false;
    cancelWhileStarting_ = false;
    std::rethrow_exception(failure);
  }

  if (options.cloudWindows && options_.windowWriterFactory) {
    const QFileInfo file(path);
    QPointer<RecordingService> self(this);
    windows_ = options_.windowWriterFactory(
        file.absolutePath(),
        [self](const SttAudioWindow& window) {
          if (self && !self->closed_) emit self->sttWindow(window);
        },
        file.completeBaseName());
  }
  capturedBytes_ = 0;
  writtenBytes_ = 0;
  meter_.reset();
  gapTotalMs_ = 0;
  BackgroundCapture::begin();
  pcmConnection_ = connect(recorder_.get(), &AudioRecorder::pcm, this, &RecordingService::onChunk);
  // The recorder tells a failed stream on a later turn than the failure, and only its running stream's
  // (AudioRecorder::streamError): it can be handled at once.
  streamErrorConnection_ = connect(recorder_.get(), &AudioRecorder::streamError, this, &RecordingService::onStreamError);
  try {
    co_await recorder_->startStream(RecordConfig{});
  } catch (const SoundServerSilentError& error) {
    // A hung sound server is no missing microphone: the user is told to wait or restart the sound service.
    qCWarning(lcRecording).noquote() << "[recording] the sound server did not answer:" << error.what();
    failure = std::make_exception_ptr(AppError(l10n::tr().soundServerNotAnswering()));
  } catch (const std::exception& error) {
    // The system's words go to the log; the user is told what happened and what to do.
    qCWarning(lcRecording).noquote() << "[recording] the microphone could not be opened:" << error.what();
    failure = std::make_exception_ptr(AppError(l10n::tr().microphoneUnavailable()));
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancel that came while the recorder was starting undoes the start: the microphone must not stay
  // live behind a capture nobody can stop.
  const bool cancelled = !failure && cancelWhileStarting_;
  if (failure || cancelled) {
    disconnect(pcmConnection_);
    disconnect(streamErrorConnection_);
    BackgroundCapture::end();
    co_await chain_.drained();
    co_await closeWriters(true);
    if (cancelled) {
      // The new file stays on disk with its header, but is closed.
      try {
        co_await recorder_->stop();
      } catch (...) {
      }
      failure = std::make_exception_ptr(RecordingStateError(RecordingStateError::Reason::noActiveRecording));
    } else {
      // Nothing was recorded into it: a start that failed leaves no file behind.
      QFile::remove(path);
    }
    path_.clear();
    starting_ = false;
    cancelWhileStarting_ = false;
    std::rethrow_exception(failure);
  }
  recording_ = true;
  starting_ = false;
  spanStartMs_ = nowMs();
  restartInputWatch();
  levelTimer_.start();
  co_return path;
}

std::chrono::milliseconds RecordingService::sinceHeard() const {
  if (!recording_) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::max<qint64>(0, nowMs() - lastHeardMs_));
}

std::chrono::milliseconds RecordingService::recordedTime() const {
  return std::chrono::milliseconds(writtenBytes_ * 1000 / WavPcm::byteRate);
}

std::chrono::milliseconds RecordingService::inputGaps() const {
  const qint64 running = inputLost_ ? std::max<qint64>(0, nowMs() - gapStartMs_) : 0;
  return std::chrono::milliseconds(gapTotalMs_ + running);
}

void RecordingService::restartInputWatch() {
  const qint64 now = nowMs();
  lastChunkMs_ = now;
  lastHeardMs_ = now;
  lastReopenMs_ = now;
  openedMs_ = now;
  inputLost_ = false;
}

void RecordingService::closeInputGap(qint64 atMs) {
  if (!inputLost_) return;
  inputLost_ = false;
  gapTotalMs_ += std::max<qint64>(0, atMs - gapStartMs_);
}

void RecordingService::watchInput() {
  if (!recording_ || stopping_ || !spanStartMs_) return;
  const qint64 now = nowMs();
  if (openedMs_ && now - *openedMs_ < options_.firstAudioLimit.count()) return;
  if (now - lastChunkMs_ < options_.stallLimit.count()) return;
  if (!inputLost_) {
    inputLost_ = true;
    gapStartMs_ = lastChunkMs_;
    qCWarning(lcRecording).noquote() << "[recording] no audio has arrived for" << (now - lastChunkMs_)
                                     << "ms; opening the input again";
  }
  if (!reopening_ && now - lastReopenMs_ >= options_.stallLimit.count()) reopenInput();
}

void RecordingService::onStreamError(const QString& message) {
  if (!recording_ || stopping_) return;
  qCWarning(lcRecording).noquote() << "[recording] the input failed:" << message << "; opening it again";
  if (!inputLost_) {
    inputLost_ = true;
    gapStartMs_ = lastChunkMs_;
  }
  if (!reopening_ && spanStartMs_) reopenInput();
}

QCoro::Task<void> RecordingService::reopenInput() {
  reopening_ = true;
  lastReopenMs_ = nowMs();
  QPointer<RecordingService> self(this);
  try {
    co_await recorder_->stop();
  } catch (...) {
  }
  if (!self) co_return;
  bool started = false;
  if (recording_ && !stopping_) {
    try {
      RecordConfig again;
      again.continuesRecording = true;
      co_await recorder_->startStream(again);
      started = true;
    } catch (const std::exception& error) {
      if (self) qCWarning(lcRecording).noquote() << "[recording] no input to record yet:" << error.what();
    }
    if (!self) co_return;
  }
  lastReopenMs_ = nowMs();
  if (started) {
    openedMs_ = lastReopenMs_;
  } else {
    openedMs_.reset();
  }
  reopening_ = false;
  // A stop, cancel or pause that came meanwhile waited for this start; the recorder follows them.
  if (started && (!recording_ || stopping_ || !spanStartMs_)) {
    try {
      if (recording_ && !stopping_) {
        co_await recorder_->pause();
      } else {
        co_await recorder_->stop();
      }
    } catch (...) {
    }
    if (!self) co_return;
  }
  emit inputReopened();
}

QCoro::Task<void> RecordingService::reopenSettled() {
  if (reopening_) co_await qCoro(this, &RecordingService::inputReopened);
}

void RecordingService::onChunk(const QByteArray& chunk) {
  capturedBytes_ += chunk.size();
  const qint64 now = nowMs();
  lastChunkMs_ = now;
  openedMs_.reset();
  if (inputLost_) {
    // The gap ends where the chunk's audio begins: a chunk arrives once its time has passed.
    closeInputGap(now - chunk.size() * 1000 / WavPcm::byteRate);
    qCInfo(lcRecording).noquote() << "[recording] audio arrives again";
  }
  if (meter_.add(chunk) > 0) lastHeardMs_ = now;
  if (!closed_) emit pcmChunk(chunk);
  std::shared_ptr<PcmTeeWriter> tee = tee_;
  std::shared_ptr<PcmWindowWriter> windows = windows_;
  QPointer<RecordingService> self(this);
  chain_.append([tee, windows, chunk, self]() {
    std::function<QCoro::Task<void>()> windowWrite;
    if (windows) windowWrite = [windows, chunk] { return windows->add(chunk); };
    return writeCapturePcm(
        [tee, chunk, self]() -> QCoro::Task<void> {
          if (!tee) co_return;
          try {
            tee->add(chunk);
            if (self) self->writtenBytes_ = tee->writtenBytes();
          } catch (const CaptureWriteError& error) {
            if (self) self->onWriteFailed(error.message(), error.diskFull() ? CaptureFailure::diskFull : CaptureFailure::writeFailed);
          } catch (const std::exception& error) {
            if (self) self->onWriteFailed(QString::fromLocal8Bit(error.what()), CaptureFailure::writeFailed);
          }
          co_return;
        },
        std::move(windowWrite));
  });
}

void RecordingService::onWriteFailed(const QString& message, CaptureFailure reason) {
  if (writeFailed_) return;
  writeFailed_ = true;
  qCWarning(lcRecording).noquote() << "[recording] The capture file can no longer be written:" << message;
  // The failing write runs inside the chain, which the ending of the capture waits for.
  QTimer::singleShot(0, this, [this, message, reason] { failCapture(message, reason); });
}

QCoro::Task<void> RecordingService::closeWriters(bool swallowErrors) {
  std::shared_ptr<PcmTeeWriter> tee = std::move(tee_);
  std::shared_ptr<PcmWindowWriter> windows = std::move(windows_);
  std::exception_ptr failure;
  if (tee) {
    try {
      tee->close();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (windows && !failure) {
    try {
      co_await windows->flush();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (windows) {
    try {
      co_await windows->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure && !swallowErrors) std::rethrow_exception(failure);
}

QCoro::Task<void> RecordingService::pauseRecording() {
  if (!recording_) co_return;
  co_await reopenSettled();
  co_await chain_.drained();
  co_await recorder_->pause();
  const qint64 now = nowMs();
  activeMs_ += now - spanStartMs_.value_or(now);
  spanStartMs_.reset();
  closeInputGap(now);
  levelTimer_.stop();
}

QCoro::Task<void> RecordingService::resumeRecording() {
  if (!recording_) co_return;
  co_await reopenSettled();
  co_await recorder_->resume();
  spanStartMs_ = nowMs();
  restartInputWatch();
  levelTimer_.start();
}

QCoro::Task<void> RecordingService::endCapture(bool swallowErrors) {
  // An input the watch is opening again is stopped once it has started, not in the middle of it.
  co_await reopenSettled();
  // The recorder hands over what it still holds inside its stop (the fragment under way, or more after
  // a stall): it is stopped while the writers still listen, so the end of the lecture is in the file.
  try {
    co_await recorder_->stop();
  } catch (...) {
  }
  disconnect(pcmConnection_);
  disconnect(streamErrorConnection_);
  // The keep-awake request goes whatever became of the file: nothing records any more.
  std::exception_ptr failure;
  try {
    co_await chain_.drained();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await closeWriters(false);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  BackgroundCapture::end();
  if (failure && !swallowErrors) std::rethrow_exception(failure);
}

void RecordingService::forgetCapture() {
  path_.clear();
  spanStartMs_.reset();
  activeMs_ = 0;
  inputLost_ = false;
  gapTotalMs_ = 0;
}

QCoro::Task<RecordingStopResult> RecordingService::stopRecording() {
  // The first stop takes the capture before it waits for anything, so an overlapping second stop finds
  // none instead of stopping the recorder again.
  if (!recording_ || stopping_ || path_.isEmpty()) {
    throw RecordingStateError(RecordingStateError::Reason::noActiveRecording);
  }
  stopping_ = true;
  const QString path = path_;
  std::exception_ptr failure;
  try {
    co_await endCapture(false);
  } catch (...) {
    failure = std::current_exception();
  }
  // The capture has ended either way: the recorder and the input watch are stopped and the keep-awake
  // request is gone. A file that could not be closed (its header patch or the window flush failed) stays
  // as it is, for the next start of the application to finish; the stop tells it by its error.
  levelTimer_.stop();
  recording_ = false;
  stopping_ = false;
  if (failure) {
    qCWarning(lcRecording).noquote() << "[recording] the capture ended, but its file could not be closed:"
                                     << errorText(failure);
    forgetCapture();
    std::rethrow_exception(failure);
  }

  qint64 durationMs = activeMs_ + (spanStartMs_ ? nowMs() - *spanStartMs_ : 0);
  forgetCapture();
  // The file's samples are what was captured, also when none arrived; the clock only stands in when the
  // file cannot be read.
  const auto info = co_await WavPcm::inspectFile(path);
  if (info) durationMs = info->durationMs();
  co_return RecordingStopResult{std::chrono::milliseconds(durationMs), path};
}

QCoro::Task<void> RecordingService::cancelRecording() {
  if (starting_ && !recording_) {
    cancelWhileStarting_ = true;  // the start sees it when its wait ends
    co_return;
  }
  if (stopping_) co_return;  // the running stop ends the capture
  if (recording_) co_await endCapture(true);
  levelTimer_.stop();
  recording_ = false;
  forgetCapture();
}

QCoro::Task<void> RecordingService::failCapture(QString message, CaptureFailure reason) {
  // A failure while the start still runs reaches the start itself (the stream did not start); a running
  // stop ends the capture anyway.
  if (!recording_ || stopping_ || closed_) co_return;
  QPointer<RecordingService> self(this);
  // No longer running from here on: a stop during the ending finds no capture instead of a second end.
  recording_ = false;
  endingAfterFailure_ = true;
  levelTimer_.stop();
  bool fileClosed = true;
  try {
    co_await endCapture(false);
  } catch (...) {
    fileClosed = false;
    qCWarning(lcRecording).noquote() << "[recording] the ended capture's file could not be closed:"
                                     << errorText(std::current_exception());
  }
  if (!self) co_return;
  forgetCapture();
  endingAfterFailure_ = false;
  emit captureFailed(message, reason, fileClosed);
}

QCoro::Task<void> RecordingService::dispose() {
  if (disposed_) co_return;
  if (recording_) {
    bool stopped = true;
    try {
      co_await stopRecording();
    } catch (...) {
      stopped = false;
    }
    if (!stopped) co_await cancelRecording();
  } else {
    levelTimer_.stop();
  }
  closed_ = true;
  emit streamsClosed();
  recorder_->release();
  disposed_ = true;
}

QCoro::Task<void> RecordingService::publishLevel() {
  if (!recording_ || closed_) co_return;
  QPointer<RecordingService> self(this);
  double dbfs = 0;
  try {
    dbfs = co_await recorder_->currentAmplitudeDbfs();
  } catch (...) {
    co_return;  // one missed sample is of no consequence
  }
  if (!self || !recording_ || closed_) co_return;
  // The recorder's level is its newest chunk's: with nothing arriving, there is nothing to show.
  emit amplitude(inputLost_ ? 0.0 : levelFromDbfs(dbfs));
}
