#pragma once

#include "services/speech/transcript_stream.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// Live transcription goes through this interface; one implementation per speech engine. Languages are
// speech-recognition codes (the `AppLanguage.sttCode` form, such as "zh-TW" or "pt-BR"). Every call
// comes from the UI thread, one operation at a time.
class SpeechProvider {
 public:
  virtual ~SpeechProvider() = default;

  // Prepares for the language.
  virtual QCoro::Task<void> initialize(QString language) = 0;
  // Starts a listening session and returns its stream of transcript events; provider notices arrive on
  // it as errors.
  virtual std::shared_ptr<TranscriptStream> startListening() = 0;
  virtual QCoro::Task<void> stopListening() = 0;
  virtual QCoro::Task<void> pauseListening() = 0;
  virtual QCoro::Task<void> resumeListening() = 0;
  virtual QCoro::Task<void> setLanguage(QString language) = 0;
  virtual QCoro::Task<void> dispose() = 0;
};
