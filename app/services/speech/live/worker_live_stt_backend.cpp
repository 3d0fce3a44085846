/*
 * Passes calls straight to the worker and its callbacks back to the backend's own handlers, with
 * worker errors wrapped as exception pointers.
 */
#include "services/speech/live/worker_live_stt_backend.h"

WorkerLiveSttBackend::WorkerLiveSttBackend(std::unique_ptr<LiveSttWorker> worker) : worker_(std::move(worker)) {
  // Each callback looks up its handler when it fires, so handlers may be set after construction;
  // an event with no handler set is dropped.
  worker_->onResult = [this](const LiveSttResult& result) {
    if (onResult) onResult(result);
  };
  worker_->onProcessed = [this](qint64 byteCount) {
    if (onProcessed) onProcessed(byteCount);
  };
  worker_->onError = [this](const LiveSttWorkerError& error) {
    if (onError) onError(std::make_exception_ptr(error));
  };
  worker_->onEnded = [this](const LiveSttWorkerError& error) {
    if (onFailed) onFailed(std::make_exception_ptr(error));
  };
  worker_->onLanguageFailed = [this](const QString&, const LiveSttWorkerError& error) {
    if (onFailed) onFailed(std::make_exception_ptr(error));
  };
}

// Also runs after an explicit close(), so the worker's close() has to bear a second call.
WorkerLiveSttBackend::~WorkerLiveSttBackend() { worker_->close(); }

void WorkerLiveSttBackend::feed(const QByteArray& pcm, qint64 byteOffset) { worker_->feed(pcm, byteOffset); }

QCoro::Task<void> WorkerLiveSttBackend::flush() { return worker_->flush(); }

void WorkerLiveSttBackend::setLanguage(const QString& language) { worker_->setLanguage(language); }

void WorkerLiveSttBackend::close() { worker_->close(); }

qint64 WorkerLiveSttBackend::processId() const { return worker_->processId(); }
