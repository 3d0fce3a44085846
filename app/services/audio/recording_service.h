#pragma once

// Microphone capture: turns the recorder's PCM into a WAV file in the data root's "recordings" folder
// and, at the same time, a live broadcast of the same chunks for the speech providers. While capturing
// it publishes the input level ten times a second and keeps the computer awake; for a cloud session it
// also feeds the cloud live engine's window writer. One instance per run, used on the UI thread.
//
// Streams are signals: `pcmChunk` (app PCM), `sttWindow` (windows of the cloud live engine) and
// `amplitude` (0 to 1). A listener that connects late receives only later chunks; `streamsClosed` is
// the end of all three, emitted once by `dispose`. A write to the WAV file that fails ends the capture
// with `captureFailed`.
//
// The input is watched while the capture runs: when no PCM has arrived for `Options::stallLimit` (a
// microphone unplugged or stalled, a sound server gone) or the recorder reports a failed stream, the
// service opens the input again, the default one when the recorder names none, into the same file, and
// tries again every `stallLimit` while nothing arrives. An input that has just opened (at the start, a
// resume or a reopen) has `firstAudioLimit` to hand over its first chunk before it is judged. Meanwhile
// `soundArriving` is false, the level reads 0 and `inputGaps` grows; the first chunk that arrives ends it.

#include "core/clock.h"
#include "platform/recorder/audio_recorder.h"
#include "services/audio/capture_write_chain.h"
#include "services/audio/pcm_tee_writer.h"
#include "services/audio/pcm_window_writer.h"
#include "services/audio/recording_state_error.h"
#include "services/audio/sound_meter.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/stt_audio_window.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct RecordingStartOptions {
  // Also feed the cloud live engine's window writer.
  bool cloudWindows = false;
};

struct RecordingStopResult {
  std::chrono::milliseconds duration{0};
  QString path;  // absolute path of the WAV file
};

class RecordingService : public QObject {
  Q_OBJECT

 public:
  // Why a capture ended by itself.
  enum class CaptureFailure {
    diskFull,     // a write to the WAV file found no room on the disk
    writeFailed,  // a write to the WAV file failed for another reason
  };
  Q_ENUM(CaptureFailure)

  struct Options {
    // The data root (absolute); recordings go to its "recordings" folder. Required.
    std::function<QCoro::Task<QString>()> dataRoot;
    // Makes the cloud live engine's window writer for a capture started with `cloudWindows`.
    PcmWindowWriterFactory windowWriterFactory;
    // Epoch milliseconds for file names, monotonic milliseconds for the active time; the system clock
    // when not set.
    std::shared_ptr<const Clock> clock;
    std::chrono::milliseconds levelInterval{100};
    // No PCM for this long while the capture runs means the input stalled or went away: a live input
    // delivers 100 ms every 100 ms (docs/measurements.md#microphone-chunks). Checked with the level.
    std::chrono::milliseconds stallLimit{2000};
    // An input that has just opened may take longer than the stall limit to hand over its first audio (a
    // sink's monitor: up to 1.9 s, docs/measurements.md#microphone-chunks). Until it has, the watch gives
    // it this long from its opening before it tells no sound or opens it again.
    std::chrono::milliseconds firstAudioLimit{4000};
    qint64 maxWavDataBytes = WavPcm::maxDataBytes;
    // The WAV header's sizes are rewritten whenever this many sample bytes were added since (one second
    // of audio), so a capture cut off by a killed process stays readable; 0 writes them at the end only.
    qint64 wavHeaderRefreshBytes = WavPcm::byteRate;
    // Makes the WAV file object of a capture; a plain QFile when not set.
    PcmTeeWriter::FileFactory captureFile;
  };

  RecordingService(std::unique_ptr<AudioRecorder> recorder, Options options, QObject* parent = nullptr);
  ~RecordingService() override;

  // Starts a capture and returns the absolute path of its new WAV file. When the microphone cannot be
  // opened, the file is removed again and the error says so in the interface language.
  QCoro::Task<QString> startRecording(RecordingStartOptions options = {});
  QCoro::Task<void> pauseRecording();
  QCoro::Task<void> resumeRecording();
  // Ends the capture, patches the WAV header and returns the captured duration with the path. A second
  // stop while the first still runs finds no capture. When the file cannot be closed (its header patch
  // or the window writer's flush fails) the capture ends all the same (the recorder, the input watch and
  // the keep-awake request stop, and the next start works) and the stop throws that failure; the file
  // stays as far as it was written, for the finishing of left recordings.
  QCoro::Task<RecordingStopResult> stopRecording();
  // Ends a capture without a result; the WAV file stays, with its header patched. A cancel while a start
  // still waits makes that start undo what it began and fail with `noActiveRecording`.
  QCoro::Task<void> cancelRecording();
  // Ends everything, closes the streams and releases the recorder; the service is not used again.
  QCoro::Task<void> dispose();

  QCoro::Task<QString> createAudioPath();
  QCoro::Task<bool> requestPermission();

  // PCM bytes received since the last start, counted when a chunk arrives.
  qint64 capturedBytes() const { return capturedBytes_; }
  // The length of the audio written to the capture's WAV file since the last start: the position in
  // the file where the audio arriving now goes. It stands while paused or while nothing arrives, and
  // keeps its value after the capture ends until the next start. The recording's elapsed time and the
  // times of what is marked during it are this position, whatever the input did.
  std::chrono::milliseconds recordedTime() const;
  // The recording time since the capture last heard sound above the noise floor (SoundMeter), or since
  // it started or resumed when it has heard none since; 0 when no capture runs.
  std::chrono::milliseconds sinceHeard() const;
  // Whether PCM arrives: false from the moment the input watch finds none for `stallLimit` until the
  // next chunk.
  bool soundArriving() const { return !inputLost_; }
  // The time of this capture during which no PCM arrived because the input stalled or went away: each
  // such gap from its last chunk to where the audio of the next one begins (or to now, while it lasts),
  // pauses left out.
  std::chrono::milliseconds inputGaps() const;
  bool isRecording() const { return recording_; }
  // Whether a capture that ended by itself is still closing its file: `captureFailed` follows once it
  // has, and tells whether it could.
  bool isEndingAfterFailure() const { return endingAfterFailure_; }
  // Whether a write to the file of the last capture failed (also one that a stop met); kept after the
  // capture ended, until the next start.
  bool writeFailed() const { return writeFailed_; }

  // The published level for an input level in dBFS: -60 dB and below give 0, 0 dB gives 1.
  static double levelFromDbfs(double dbfs);

 signals:
  void pcmChunk(const QByteArray& pcm);
  void sttWindow(const SttAudioWindow& window);
  void amplitude(double level);
  void streamsClosed();
  // The recorder's stream failed during a capture (device lost and the like), or a write to the WAV file
  // failed (a full disk): the capture has ended as by `cancelRecording` (the WAV file stays with what was
  // written, its header patched) and no longer counts as running. `message` is the system's text for
  // the log. `fileClosed` is false when the file could not be closed either (its final header patch
  // failed, as every write does once its descriptor has failed): its header then counts only what its
  // last refresh counted, and the file holds more.
  void captureFailed(const QString& message, RecordingService::CaptureFailure reason, bool fileClosed);
  // An input reopened by the watch has finished starting (or failing to).
  void inputReopened();

 private:
  void onChunk(const QByteArray& chunk);
  QCoro::Task<void> publishLevel();
  QCoro::Task<void> closeWriters(bool swallowErrors);
  // Ends the running capture: the recorder stops (what it hands over at its stop is still written), no
  // chunk reaches the writers any more, the queued writes finish, the writers close and the keep-awake
  // request is withdrawn, also when the writers fail to close; that failure is thrown unless
  // `swallowErrors`.
  QCoro::Task<void> endCapture(bool swallowErrors);
  // Ends the running capture after the recorder reported a failed stream.
  QCoro::Task<void> failCapture(QString message, CaptureFailure reason);
  // Forgets the file and the active time of the capture that ended.
  void forgetCapture();
  // The input watch, run with the level: notes a stall and opens the input again.
  void watchInput();
  // The recorder reported that its stream failed.
  void onStreamError(const QString& message);
  QCoro::Task<void> reopenInput();
  // Waits until an input reopened by the watch has finished starting.
  QCoro::Task<void> reopenSettled();
  // Starts the input watch afresh (a start or a resume): nothing missing, and time to hear from now on.
  void restartInputWatch();
  // Ends a gap in the input at `atMs` (a chunk arrived, or the capture paused).
  void closeInputGap(qint64 atMs);
  // Notes the first failed write of the running capture and ends the capture once the write chain has
  // moved on (the chain cannot wait for itself).
  void onWriteFailed(const QString& message, CaptureFailure reason);
  qint64 nowMs() const;

  std::unique_ptr<AudioRecorder> recorder_;
  Options options_;
  CaptureWriteChain chain_;
  QTimer levelTimer_;
  QMetaObject::Connection pcmConnection_;
  QMetaObject::Connection streamErrorConnection_;
  std::shared_ptr<PcmTeeWriter> tee_;
  std::shared_ptr<PcmWindowWriter> windows_;
  QString path_;
  qint64 activeMs_ = 0;
  std::optional<qint64> spanStartMs_;
  qint64 capturedBytes_ = 0;
  qint64 writtenBytes_ = 0;  // the sample bytes in the capture's WAV file
  SoundMeter meter_;
  qint64 lastChunkMs_ = 0;     // when PCM last arrived (or the capture started or resumed)
  qint64 lastHeardMs_ = 0;     // when a window above the noise floor last arrived (or the same)
  qint64 lastReopenMs_ = 0;    // when the watch last opened the input again
  std::optional<qint64> openedMs_;  // when the running input opened, until its first chunk arrives
  qint64 gapStartMs_ = 0;      // the last chunk before the running gap
  qint64 gapTotalMs_ = 0;      // the gaps that have ended
  bool inputLost_ = false;
  bool reopening_ = false;
  bool recording_ = false;
  bool starting_ = false;
  bool cancelWhileStarting_ = false;
  bool stopping_ = false;
  bool writeFailed_ = false;
  bool endingAfterFailure_ = false;
  bool closed_ = false;
  bool disposed_ = false;
};
