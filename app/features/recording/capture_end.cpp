#include "features/recording/capture_end.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "features/recording/left_recordings.h"
#include "services/audio/recording_service.h"
#include "services/audio/wav_pcm.h"

#include <QCoroSignal>

#include <chrono>
#include <tuple>

namespace {

// How long a stop waits for a capture that ended by itself to finish closing its file.
constexpr std::chrono::seconds kFailedCaptureCloseLimit{10};

}  // namespace

QCoro::Task<EndedCapture> endCapture(std::shared_ptr<RecordingService> recorder, QString capturePath,
                                     EndedCapture shown) {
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
      // Bounded: a close held by a file system or sound server that stopped answering does not hold the
      // stop; unanswered, the file counts as not closed and its header is rewritten below.
      const auto report = co_await qCoro(recorder.get(), &RecordingService::captureFailed, kFailedCaptureCloseLimit);
      ended.fileClosed = report.has_value() && std::get<2>(*report);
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
    // the next start of the application would; where that fails too (the disk is gone), the file is left
    // for that start.
    try {
      auto job = [capturePath] { return left_recordings::patchToFileSize(capturePath); };
      QCoro::Task<std::optional<qint64>> patching = background::run(std::move(job));
      const std::optional<qint64> lengthMs = co_await std::move(patching);
      // No WAV file of the application's there: nothing to finish later either.
      ended.fileClosed = true;
      if (lengthMs) ended = EndedCapture{std::chrono::milliseconds(*lengthMs), capturePath};
    } catch (const std::exception& error) {
      qCWarning(lcRecording).noquote() << "[recording] rewriting the ended capture's header failed:" << error.what();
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
