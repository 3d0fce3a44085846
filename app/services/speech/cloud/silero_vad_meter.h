#pragma once

#include "services/speech/models/live_stt_model.h"
#include "services/speech/workers/live_stt_worker.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

struct SileroVadMeterOptions {
  // The model root; the model goes to its folder "vad_models". AppDataDir::modelRoot when not set.
  std::function<QCoro::Task<QString>()> modelRoot;
  // Where the model is downloaded from when it is not on disk (LiveSttModelSources::vad).
  QUrl source;
  // The whole download, redirects included (one attempt).
  std::chrono::milliseconds downloadTimeout = std::chrono::seconds(120);
  // A larger answer is not the model.
  qint64 maxModelBytes = 64LL * 1024 * 1024;
  // The worker that runs the detector (the "live-stt" worker by default).
  LiveSttWorkerOptions worker;
  // In a model root other accounts can write (AppDataDir::isSharedModelRoot): the size and SHA-256 the
  // detector file must have there, the catalogue's by default (liveSttPublishedFile); tests give their
  // own. There the root's copy is used only when it meets the rule of live_stt/model_file_trust.h and has
  // them, else this account's own copy in its folder (downloaded there, checked before it takes its name).
  std::optional<LiveSttPublishedFile> published =
      liveSttPublishedFile(LiveSttEngine::whisperBase, QStringLiteral("silero_vad.onnx"));
};

// Measures how many milliseconds of a PCM chunk (16-bit signed little-endian mono at 16 kHz) hold
// speech, with the Silero voice-activity detector. The detector runs in a "live-stt" worker started for
// it alone: a model file the library cannot handle may end that process, never the application.
//
// Until the detector is ready, and for good once it cannot be had (no model and none downloadable, a
// worker that does not start or that dies), every chunk counts as fully voiced, so the meter's user
// degrades to time-based behaviour instead of failing. Nothing of a failure is reported beyond a log
// line. One meter per capture; every call comes from the UI thread.
class SileroVadMeter {
 public:
  static constexpr char kFolderName[] = "vad_models";
  static constexpr char kFileName[] = "silero_vad.onnx";
  // A model file must be larger than this to count as present; a downloaded body at least this large.
  static constexpr qint64 kMinModelBytes = 102'400;

  explicit SileroVadMeter(SileroVadMeterOptions options);
  ~SileroVadMeter();  // closes the worker
  SileroVadMeter(const SileroVadMeter&) = delete;
  SileroVadMeter& operator=(const SileroVadMeter&) = delete;

  // The first call starts loading the detector (the model from disk or from the source, then the
  // worker); every call completes when that load has ended, also after close(). Never fails.
  QCoro::Task<void> prepare();

  // The chunk's voiced milliseconds; without a detector (or for a chunk under 2 bytes) its whole
  // length: bytes x 1000 / 32000, rounded down. A worker lost during the call degrades the meter.
  QCoro::Task<qint64> voicedMs(QByteArray pcm);

  // Frees the detector (its worker ends) and forgets it; a load still running ends without one.
  QCoro::Task<void> close();

  // Whether a detector measures the chunks now.
  bool ready() const;
  // The process id of the detector's worker while there is one, else 0.
  qint64 workerProcessId() const;

  // The whole length of a chunk in milliseconds.
  static qint64 wholeMs(qsizetype bytes) { return bytes * 1000 / 32000; }

  struct State;

 private:
  std::shared_ptr<State> state_;
};
