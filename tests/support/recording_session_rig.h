#pragma once

// The recording session's surroundings for screen and view-model tests: a scripted recorder, a scripted
// speech provider, a fake clock, no keep-awake calls and an environment without speakers, ticks or AI,
// handed to a container as overrides.

#include "features/recording/recording_session_environment.h"
#include "services/audio/background_capture.h"
#include "services/audio/recording_providers.h"
#include "services/speech/speech_service_provider.h"

#include "support/fake_audio_recorder.h"
#include "support/fake_clock.h"
#include "support/scripted_speech_provider.h"

#include <chrono>
#include <memory>
#include <vector>

namespace test_support {

class RecordingSessionRig {
 public:
  // `dataRoot`: the folder the WAV files go to.
  explicit RecordingSessionRig(QString dataRoot) : dataRoot_(std::move(dataRoot)) {
    previousKeepAwake_ = BackgroundCapture::setKeepAwake(std::make_shared<NoKeepAwake>());
  }
  ~RecordingSessionRig() { BackgroundCapture::setKeepAwake(previousKeepAwake_); }
  RecordingSessionRig(const RecordingSessionRig&) = delete;
  RecordingSessionRig& operator=(const RecordingSessionRig&) = delete;

  // The overrides of the recording and speech services and the session environment (call once).
  std::vector<rx::Override> overrides() {
    auto fake = std::make_unique<FakeAudioRecorder>();
    recorder = fake.get();
    RecordingService::Options options;
    options.dataRoot = [root = dataRoot_]() -> QCoro::Task<QString> { co_return root; };
    options.clock = clock;
    options.levelInterval = std::chrono::milliseconds(5);
    options.stallLimit = stallLimit;
    options.captureFile = [this](const QString& path) -> std::unique_ptr<QFile> {
      return captureFile ? captureFile(path) : std::make_unique<QFile>(path);
    };
    auto recordingService = std::make_shared<RecordingService>(std::move(fake), std::move(options));

    SpeechService::Options speechOptions;
    speechOptions.loadEngine = [] { return SttEngine::onDevice; };
    speechOptions.providers = SttProviders([provider = provider] { return provider; });
    speechOptions.initialProvider = [provider = provider] { return provider; };
    auto speech = std::make_shared<SpeechService>(std::move(speechOptions));

    RecordingSessionEnvironment environment;
    environment.clock = clock;
    // No tick while a test runs unless it asks for one: a tick's update would clear a shown error.
    environment.tickInterval = tickInterval;
    environment.beginSpeakers = []() -> QCoro::Task<void> { co_return; };
    environment.speakerOfSpan = [](qint64, qint64, qint64) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    };
    // The correction gives the text back unchanged.
    environment.correctGrammar = [](QString, QString text) -> QCoro::Task<QString> { co_return text; };
    environment.onLectureReady = [](qint64) -> QCoro::Task<void> { co_return; };

    std::vector<rx::Override> all;
    all.push_back(recordingServiceProvider.overrideWithValue(recordingService));
    all.push_back(speechServiceProvider.overrideWithValue(speech));
    all.push_back(recordingSessionEnvironmentProvider.overrideWithValue(environment));
    return all;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<ScriptedSpeechProvider> provider = std::make_shared<ScriptedSpeechProvider>();
  FakeAudioRecorder* recorder = nullptr;  // set by overrides()
  // Read by overrides().
  std::chrono::milliseconds tickInterval = std::chrono::hours(1);
  // The input watch's limit (RecordingService::Options::stallLimit): the scripted recorder delivers PCM
  // only when a test pushes it, so the watch waits a day unless a test of it sets it.
  std::chrono::milliseconds stallLimit = std::chrono::hours(24);
  // Makes the capture's WAV file (a plain file when empty); may change while the rig is in use.
  PcmTeeWriter::FileFactory captureFile;

 private:
  class NoKeepAwake final : public KeepAwake {
   public:
    void acquire() override {}
    void release() override {}
  };

  QString dataRoot_;
  std::shared_ptr<KeepAwake> previousKeepAwake_;
};

}  // namespace test_support
