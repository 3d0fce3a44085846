#pragma once

#include "live_stt/live_stt_result.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>

// The on-device provider's view of a running recogniser. Everything runs on the UI thread; feed(),
// setLanguage() and close() return at once.
class LiveSttBackend {
 public:
  virtual ~LiveSttBackend() = default;

  // PCM whose first byte lies at `byteOffset` in the recording; answered through onProcessed.
  virtual void feed(const QByteArray& pcm, qint64 byteOffset) = 0;
  // Completes when everything fed so far has been recognised (or the backend is gone or closed).
  virtual QCoro::Task<void> flush() = 0;
  virtual void setLanguage(const QString& language) = 0;
  // Pending flushes complete; nothing is delivered afterwards.
  virtual void close() = 0;

  // Set by the owner. Not to be destroyed from inside one of them: close() there and let go later.
  std::function<void(const LiveSttResult&)> onResult;
  std::function<void(qint64 byteCount)> onProcessed;
  // One stretch of audio could not be recognised; the backend goes on.
  std::function<void(std::exception_ptr)> onError;
  // The backend can recognise nothing more (its process ended, or it could not switch language).
  std::function<void(std::exception_ptr)> onFailed;
};
