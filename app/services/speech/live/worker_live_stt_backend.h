#pragma once

#include "services/speech/live/live_stt_backend.h"
#include "services/speech/workers/live_stt_worker.h"

#include <memory>

// A recogniser in the "live-stt" worker process. A segment the worker could not decode goes to onError;
// the worker's end and a language it could not switch to go to onFailed.
class WorkerLiveSttBackend final : public LiveSttBackend {
 public:
  explicit WorkerLiveSttBackend(std::unique_ptr<LiveSttWorker> worker);
  ~WorkerLiveSttBackend() override;

  void feed(const QByteArray& pcm, qint64 byteOffset) override;
  QCoro::Task<void> flush() override;
  void setLanguage(const QString& language) override;
  void close() override;

  // The worker's process id while it runs, else 0.
  qint64 processId() const;

 private:
  std::unique_ptr<LiveSttWorker> worker_;
};
