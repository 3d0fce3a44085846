#pragma once

#include "core/app_error.h"

#include <QProcessEnvironment>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The speaker-embedding worker could not start: the worker's message (a missing library, a model the
// library refuses) or how the process ended.
class SpeakerEmbeddingWorkerError : public AppError {
 public:
  using AppError::AppError;
};

struct SpeakerEmbeddingWorkerOptions {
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

// The application's handle on a "live-stt" worker started in its speaker-embedding mode: the child
// process owns the native speaker-embedding extractor, so a model that makes the library crash ends the
// worker, never the application. Messages travel as frames over the worker's stdin and stdout; the
// process is handled as the recogniser's is (WorkerProcess): a ready limit, a malformed stream ends the
// worker and answers every waiting request with none.
//
// Everything runs on the thread that spawned the handle.
class SpeakerEmbeddingWorker {
 public:
  // Starts the worker with the model file and completes once its extractor exists. Fails with
  // SpeakerEmbeddingWorkerError; the process is gone then.
  // `onlyTrusted`: the file lies in a model root other accounts can write; the worker checks it against
  // the rule of live_stt/model_file_trust.h before it loads it.
  static QCoro::Task<std::unique_ptr<SpeakerEmbeddingWorker>> spawn(QString model,
                                                                    SpeakerEmbeddingWorkerOptions options = {},
                                                                    bool onlyTrusted = false);

  // "live-stt-worker" beside the application library (data/ of the installation).
  static QString defaultProgram();

  ~SpeakerEmbeddingWorker();  // closes
  SpeakerEmbeddingWorker(const SpeakerEmbeddingWorker&) = delete;
  SpeakerEmbeddingWorker& operator=(const SpeakerEmbeddingWorker&) = delete;

  // The extractor's embedding of the samples (16 kHz mono floats), or none when the extractor gives
  // none, the worker has ended or ends before it answers, or the handle was closed.
  QCoro::Task<std::optional<std::vector<float>>> embed(std::vector<float> samples);

  // Whether the worker process still runs and answers.
  bool running() const;

  // The worker's process id while it runs, else 0.
  qint64 processId() const;

  // Completes every pending request with none and asks the worker to end; a worker that has not ended
  // after the kill delay is killed.
  void close();

  class Link;

 private:
  explicit SpeakerEmbeddingWorker(Link* link);

  Link* link_;  // lives until the worker process has ended, also beyond close()
  qint64 nextId_ = 0;
  bool closed_ = false;
};
