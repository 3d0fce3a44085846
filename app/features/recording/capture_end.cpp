#include "features/recording/capture_end.h"

#include "core/log_categories.h"
#include "services/audio/recording_service.h"
#include "services/audio/wav_pcm.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <QCoroFuture>

#include <coroutine>
#include <exception>
#include <thread>
#include <utility>

namespace {

// How long a stop waits for each step that a file system or sound server that stopped answering can hold
// when a capture ended by itself: the capture's report that it closed its file, then the rewrite of the
// file's header.
constexpr std::chrono::seconds kCaptureEndStepLimit{10};

// A step of the stop that ends with whichever comes first, its outcome or its limit. Shared with what
// still runs once the limit has passed (the step's work, the wait for the limit), so that an outcome
// that comes later lands here and is dropped.
template <typename Outcome>
struct CaptureEndStep {
  std::optional<Outcome> outcome;  // none once the limit came first
  bool ended = false;
  std::coroutine_handle<> waiter;

  void end(std::optional<Outcome> result) {
    if (ended) return;
    ended = true;
    outcome = std::move(result);
    if (const auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

template <typename Outcome>
QCoro::Task<void> endStepAtLimit(std::shared_ptr<Sleeper> sleeper, std::shared_ptr<CaptureEndStep<Outcome>> step) {
  QCoro::Task<void> sleeping = sleeper->sleep(kCaptureEndStepLimit);
  co_await std::move(sleeping);
  step->end(std::nullopt);
}

// The step's outcome, or none when its limit passed first.
template <typename Outcome>
QCoro::Task<std::optional<Outcome>> stepWithinLimit(std::shared_ptr<CaptureEndStep<Outcome>> step,
                                                    std::shared_ptr<Sleeper> sleeper) {
  struct Awaiter {
    CaptureEndStep<Outcome>& step;
    bool await_ready() const noexcept { return step.ended; }
    void await_suspend(std::coroutine_handle<> handle) { step.waiter = handle; }
    void await_resume() const noexcept {}
  };
  if (!step->ended) endStepAtLimit(std::move(sleeper), step);
  co_await Awaiter{*step};
  co_return std::move(step->outcome);
}

// Whether the capture that ended by itself could close its file, as its report tells; none when the
// report did not come within the limit.
QCoro::Task<std::optional<bool>> closeReport(std::shared_ptr<RecordingService> recorder,
                                             std::shared_ptr<Sleeper> sleeper) {
  auto step = std::make_shared<CaptureEndStep<bool>>();
  // Queued, as a signal awaited in a coroutine is: the stop goes on after the report's emission.
  const QMetaObject::Connection report = QObject::connect(
      recorder.get(), &RecordingService::captureFailed, recorder.get(),
      [step](const QString&, RecordingService::CaptureFailure, bool fileClosed) { step->end(fileClosed); },
      Qt::QueuedConnection);
  QCoro::Task<std::optional<bool>> waiting = stepWithinLimit(step, std::move(sleeper));
  const std::optional<bool> closed = co_await std::move(waiting);
  QObject::disconnect(report);
  co_return closed;
}

// What the header rewrite gave: the length the file holds, or the failure it threw.
struct HeaderRewriteOutcome {
  std::optional<qint64> lengthMs;
  std::exception_ptr error;
};

// Runs the rewrite on a thread of its own rather than on the thread pool: a rewrite that a file system
// holds is left behind at the limit, and the pool's threads are waited for when the program ends.
QFuture<HeaderRewriteOutcome> rewriteOnItsOwnThread(RewriteHeader rewrite, QString path) {
  auto promise = std::make_shared<QPromise<HeaderRewriteOutcome>>();
  promise->start();
  QFuture<HeaderRewriteOutcome> future = promise->future();
  std::thread([rewrite = std::move(rewrite), path = std::move(path), promise] {
    HeaderRewriteOutcome outcome;
    try {
      outcome.lengthMs = rewrite(path);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
  }).detach();
  return future;
}

QCoro::Task<void> awaitHeaderRewrite(QFuture<HeaderRewriteOutcome> future,
                                     std::shared_ptr<CaptureEndStep<HeaderRewriteOutcome>> step) {
  HeaderRewriteOutcome outcome = co_await future;
  step->end(std::move(outcome));
}

// The header rewrite's outcome, or none when it did not finish within the limit (it goes on, left
// behind; whatever it does later is not looked at).
QCoro::Task<std::optional<HeaderRewriteOutcome>> headerRewrite(RewriteHeader rewrite, QString path,
                                                               std::shared_ptr<Sleeper> sleeper) {
  auto step = std::make_shared<CaptureEndStep<HeaderRewriteOutcome>>();
  awaitHeaderRewrite(rewriteOnItsOwnThread(std::move(rewrite), std::move(path)), step);
  QCoro::Task<std::optional<HeaderRewriteOutcome>> waiting = stepWithinLimit(step, std::move(sleeper));
  co_return co_await std::move(waiting);
}

}  // namespace

QCoro::Task<EndedCapture> endCapture(std::shared_ptr<RecordingService> recorder, QString capturePath,
                                     EndedCapture shown, std::shared_ptr<Sleeper> sleeper,
                                     RewriteHeader rewriteHeader) {
  EndedCapture ended = shown;
  // Whether the header must be rewritten for every sample the file holds: the capture could not close
  // its file because a write to it failed (its descriptor failed, and with it the final header patch).
  bool rewrite = false;
  if (recorder->isRecording()) {
    try {
      QCoro::Task<RecordingStopResult> stopping = recorder->stopRecording();
      const RecordingStopResult result = co_await std::move(stopping);
      ended = EndedCapture{result.duration, result.path};
    } catch (const RecordingStateError&) {
      qCWarning(lcRecording) << "[recording] capture stop found no capture; keeping the last elapsed time";
    } catch (...) {
      // The capture has ended all the same; its file was not closed. Where a write this stop waited for
      // failed, the file is mended as after a failure outside a stop; where only the closing failed (the
      // disk refuses the header), it is left for the next start of the application.
      qCWarning(lcRecording) << "[recording] capture stop failed; keeping the last elapsed time";
      ended.fileClosed = false;
      rewrite = recorder->writeFailed() && !capturePath.isEmpty();
    }
  } else if (!capturePath.isEmpty()) {
    if (recorder->isEndingAfterFailure()) {
      // A write failed in the moments before this stop: the capture that ended by itself is still closing
      // its file, and its report (which the stopping session does not take) tells whether it could.
      // Unanswered within the limit (a close held by a file system or sound server that stopped
      // answering), the file counts as not closed and its header is rewritten below, under a limit too.
      QCoro::Task<std::optional<bool>> reporting = closeReport(recorder, sleeper);
      const std::optional<bool> closed = co_await std::move(reporting);
      if (!closed) qCWarning(lcRecording) << "[recording] the ended capture did not report its file's close in time";
      ended.fileClosed = closed.value_or(false);
    }
    rewrite = !ended.fileClosed;
    if (!rewrite) {
      // The capture ended by itself (a write to its file failed): its file holds what was captured.
      try {
        QCoro::Task<std::optional<WavInfo>> inspecting = WavPcm::inspectFile(capturePath);
        const std::optional<WavInfo> info = co_await std::move(inspecting);
        if (info) ended = EndedCapture{std::chrono::milliseconds(info->durationMs()), capturePath};
      } catch (const std::exception& error) {
        qCWarning(lcRecording).noquote() << "[recording] reading the ended capture's file failed:" << error.what();
      }
    }
  }
  if (rewrite) {
    // The header counts what its last refresh counted, while the file holds every sample written until
    // the failure. It is rewritten for them through a new descriptor (the failed one stays failed), as
    // the next start of the application would. Where that fails too (the disk is gone) or does not finish
    // within the limit (the file system that failed the write stopped answering), the file stays not
    // closed and is left for that start: the stop does not wait longer, and a rewrite left behind may
    // still finish, which changes nothing the stop reported.
    QCoro::Task<std::optional<HeaderRewriteOutcome>> rewriting =
        headerRewrite(std::move(rewriteHeader), capturePath, sleeper);
    const std::optional<HeaderRewriteOutcome> outcome = co_await std::move(rewriting);
    if (!outcome) {
      qCWarning(lcRecording) << "[recording] rewriting the ended capture's header did not finish in time";
    } else if (outcome->error) {
      try {
        std::rethrow_exception(outcome->error);
      } catch (const std::exception& error) {
        qCWarning(lcRecording).noquote() << "[recording] rewriting the ended capture's header failed:"
                                         << error.what();
      } catch (...) {
        qCWarning(lcRecording) << "[recording] rewriting the ended capture's header failed";
      }
    } else {
      // No WAV file of the application's there: nothing to finish later either.
      ended.fileClosed = true;
      if (outcome->lengthMs) ended = EndedCapture{std::chrono::milliseconds(*outcome->lengthMs), capturePath};
    }
  }
  co_return ended;
}

QCoro::Task<void> stopCaptureQuietly(std::shared_ptr<RecordingService> recorder) {
  try {
    co_await recorder->stopRecording();
  } catch (...) {
  }
}
