#pragma once

#include "services/speech/signal_stream.h"
#include "services/speech/speech_provider.h"
#include "services/speech/stt_audio_window.h"
#include "services/speech/stt_engine.h"
#include "services/speech/stt_providers.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>

// Holds the speech provider of the current recording and forwards the recording session's calls to it.
// Each initialize() builds the provider of the stored engine and disposes the previous one; until the
// first initialize() the provider is the system recogniser's (created on first use). One per run, used
// on the UI thread one operation at a time.
class SpeechService {
 public:
  struct Options {
    // The engine to build at initialize(); TranscriptionSettings::loadEngine of the store.
    std::function<SttEngine()> loadEngine;
    SttProviders providers;
    // The provider before the first initialize(); a LocalSpeechProvider with its defaults when not set.
    std::function<std::shared_ptr<SpeechProvider>()> initialProvider;
  };

  explicit SpeechService(Options options);

  std::shared_ptr<SpeechProvider> provider();

  // Builds the engine's provider, disposes the previous one, makes the new one current and prepares it
  // for the language. A failure propagates; the new provider stays current.
  QCoro::Task<void> initialize(QString language);

  std::shared_ptr<TranscriptStream> startListening();
  QCoro::Task<void> pauseListening();
  QCoro::Task<void> resumeListening();
  // Stops the provider; completes with an empty text.
  QCoro::Task<QString> stopListening();
  QCoro::Task<void> setLanguage(QString language);

  // Forwarded to the on-device provider only; nothing for any other.
  void attachPcm(const PcmSignal& pcm, qint64 startByteOffset);
  // Forwarded to the cloud provider only; nothing for any other.
  void attachSttChunks(const SignalStream<SttAudioWindow>& windows);
  void setLecturePrompt(QString courseName, QStringList terms);
  // The current provider is the cloud provider.
  bool usesCloudCapture();

 private:
  Options options_;
  std::shared_ptr<SpeechProvider> provider_;
};
