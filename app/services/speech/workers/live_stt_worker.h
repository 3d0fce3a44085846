#pragma once

#include "core/app_error.h"

#include "live_stt/live_stt_paths.h"
#include "live_stt/live_stt_result.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A failure reported by the "live-stt" worker (its text form of the error) or about the worker process
// itself (it could not start, or ended on its own).
class LiveSttWorkerError : public AppError {
 public:
  using AppError::AppError;
};

// The worker's recogniser library refused the model files at the start (it built no recogniser or
// detector from them): a verdict on the files. Every other failure of a start (the worker missing, ending
// or crashing before it was ready, not ready in time, a malformed message, a library that cannot be
// loaded) is a plain LiveSttWorkerError and says nothing of them.
class LiveSttModelRefusedError : public LiveSttWorkerError {
 public:
  using LiveSttWorkerError::LiveSttWorkerError;
};

struct LiveSttWorkerOptions {
  // The worker executable; empty means "live-stt-worker" in the folder of the application library.
  QString program;
  // How long after close() a worker that has not ended is killed.
  std::chrono::milliseconds killDelay = std::chrono::seconds(5);
  // How long spawn() waits for the worker to say it is ready; then the worker is killed and the start
  // fails.
  std::chrono::milliseconds readyTimeout = std::chrono::seconds(60);
  // The worker's environment; by default the application's.
  std::optional<QProcessEnvironment> environment;
};

// The application's handle on the "live-stt" worker, the child process that owns the native
// recogniser and voice-activity detector. The handle sends messages over the worker's stdin and
// receives its answers on stdout; nothing of the worker's memory is shared, so a model file that makes
// the native library exit or crash ends the worker, never the application.
//
// Everything runs on the thread that spawned the handle; feed(), setLanguage() and close() return at
// once, flush() is awaited.
class LiveSttWorker {
 public:
  // Starts the worker for a model set and a recogniser language (empty = let the model detect it) and
  // completes once the worker is ready. Fails with LiveSttModelRefusedError when the library refused the
  // model files, else with LiveSttWorkerError carrying the worker's message (a library that cannot be
  // loaded) or telling how the process ended or that it was not ready in time; the process is gone then.
  static QCoro::Task<std::unique_ptr<LiveSttWorker>> spawn(QString language, LiveSttPaths paths,
                                                           LiveSttWorkerOptions options = {});

  // Starts a worker for the Silero voice-activity detector alone (no recogniser), for measuring voiced
  // time, and completes once its detector exists. Fails like spawn(): a model file the library refuses,
  // or one that makes it end the process, fails the start here and never reaches the application.
  // `onlyTrusted`: the file lies in a model root other accounts can write (LiveSttPaths::onlyTrusted).
  static QCoro::Task<std::unique_ptr<LiveSttWorker>> spawnDetector(QString vadModel, LiveSttWorkerOptions options = {},
                                                                   bool onlyTrusted = false);

  // "live-stt-worker" beside the application library (data/ of the installation).
  static QString defaultProgram();

  ~LiveSttWorker();  // closes
  LiveSttWorker(const LiveSttWorker&) = delete;
  LiveSttWorker& operator=(const LiveSttWorker&) = delete;

  // Sends 16-bit signed little-endian mono PCM whose first byte lies at `byteOffset` in the recording.
  // Every feed is answered through onProcessed with its byte count, whatever happens to it.
  void feed(const QByteArray& pcm, qint64 byteOffset);

  // Asks the worker to finish all speech heard so far. Completes when the worker answers this flush
  // (its results have been delivered to onResult before), when the worker ends, or when the handle is
  // closed. Flush ids start at 0 and grow by one per flush.
  QCoro::Task<void> flush();

  // Of a worker started by spawnDetector(): the milliseconds of the chunk (16-bit signed little-endian
  // mono PCM at 16 kHz) its detector hears as speech; samples behind the chunk's last 512-sample window
  // are counted with the next chunk. None when the worker has ended, ends before it answers, or the
  // handle is closed. Requests are answered in the order they were made.
  QCoro::Task<std::optional<qint64>> measureVoiced(QByteArray pcm);

  // The recogniser's language from now on. A switch the worker cannot make is reported to
  // onLanguageFailed (or to onError when that is not set); the worker then decodes nothing until a
  // later switch succeeds.
  void setLanguage(const QString& language);

  // Completes every pending flush, asks the worker to free its native objects and end, and drops every
  // later message of the worker. A worker that has not ended after the kill delay is killed.
  void close();

  // The worker's process id while it runs, else 0.
  qint64 processId() const;

  // Set by the owner after spawn(); a message for a callback that is not set is dropped.
  std::function<void(const LiveSttResult&)> onResult;
  std::function<void(qint64 byteCount)> onProcessed;
  // A failure of one message (a segment that could not be decoded); the worker goes on.
  std::function<void(const LiveSttWorkerError&)> onError;
  // The worker is gone for good: its process ended on its own (a model that makes the library exit, a
  // crash) or it sent a malformed stream and was killed. Reported to onError when this is not set.
  // The handle must not be destroyed inside this callback; close() is fine.
  std::function<void(const LiveSttWorkerError&)> onEnded;
  std::function<void(const QString& language, const LiveSttWorkerError&)> onLanguageFailed;

  class Link;

 private:
  explicit LiveSttWorker(Link* link);

  // Starts the worker, sends the first frame and waits for its Ready.
  static QCoro::Task<std::unique_ptr<LiveSttWorker>> spawnWith(QByteArray firstFrame, LiveSttWorkerOptions options);

  Link* link_;  // lives until the worker process has ended, also beyond close()
  qint64 nextFlushId_ = 0;
  qint64 nextMeasureId_ = 0;
  bool closed_ = false;
};
