#pragma once

// The recording session on a real database in a temporary data root, for the tests of its paths: the
// test makes the recording and speech services (the recording one over a scripted recorder) and the
// session's environment, the fixture the container around them, with the session kept alive by a
// listener, a fake clock the session ticks on every millisecond, and keep-awake calls that go nowhere.

#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "platform/platform_providers.h"
#include "services/audio/background_capture.h"
#include "services/audio/recording_providers.h"
#include "services/speech/speech_service_provider.h"
#include "services/storage/app_data_dir.h"

#include "support/await.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_clock.h"
#include "support/fixed_data_root.h"
#include "support/temp_database.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace test_support {

class RecordingSessionFixture : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    previousKeepAwake_ = BackgroundCapture::setKeepAwake(std::make_shared<NoKeepAwake>());
    root_ = awaitTask(AppDataDir::path());
  }

  void TearDown() override {
    notifier_.reset();
    subscription_.close();
    container_.reset();
    database_.reset();
    BackgroundCapture::setKeepAwake(previousKeepAwake_);
    TempDatabaseTest::TearDown();
  }

  // The options of a recording service that writes under the data root on the fake clock. The scripted
  // recorder delivers PCM only when a test pushes it, so the input watch waits `stallLimit_` (a day
  // unless a test of the watch sets it) before it takes the quiet input for a stalled one.
  RecordingService::Options recordingOptions() const {
    RecordingService::Options options;
    options.dataRoot = [root = root_]() -> QCoro::Task<QString> { co_return root; };
    options.clock = clock_;
    options.levelInterval = std::chrono::milliseconds(5);
    options.stallLimit = stallLimit_;
    return options;
  }

  // A recording service with those options over a new scripted recorder, `recorder_`.
  std::shared_ptr<RecordingService> recordingService(RecordingService::Options options) {
    auto recorder = std::make_unique<FakeAudioRecorder>();
    recorder_ = recorder.get();
    return std::make_shared<RecordingService>(std::move(recorder), std::move(options));
  }

  // Opens the session over the data root and these: its database is ready, with room for any number of
  // charged minutes, and `notifier_` is the session's.
  void openSession(std::shared_ptr<PreferenceStore> store, std::shared_ptr<RecordingService> recording,
                   std::shared_ptr<SpeechService> speech, RecordingSessionEnvironment environment) {
    environment.clock = clock_;
    environment.tickInterval = std::chrono::milliseconds(1);
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        dataRootProvider.overrideWithValue(std::make_shared<FixedDataRoot>(root_)),
        preferenceStoreProvider.overrideWithValue(std::move(store)),
        recordingServiceProvider.overrideWithValue(std::move(recording)),
        speechServiceProvider.overrideWithValue(std::move(speech)),
        recordingSessionEnvironmentProvider.overrideWithValue(std::move(environment)),
    });
    database_ = container_->read(databaseProvider);
    awaitTask(container_->future(databaseInitProvider));
    awaitTask(database_->customStatement(
        QStringLiteral("UPDATE usage_quotas SET used_minutes = 0, total_minutes = 1000000")));
    subscription_ = container_->listen(recordingSessionProvider, [](const RecordingSessionState&) {});
    notifier_ = container_->read(recordingSessionProvider.notifier);
  }

  const RecordingSessionState& state() const { return notifier_->state(); }

  // Lets `by` of recording time pass as a microphone delivers it: the clock moves on and the scripted
  // recorder hands over `by` of silence in 100 ms pieces. Waits for the tick that shows the new time
  // (the audio in the file).
  void advance(std::chrono::milliseconds by) { advanceWith(QByteArray(by.count() * 32, '\0')); }
  // The same with `pcm` (app PCM) as what the microphone delivers.
  void advanceWith(const QByteArray& pcm) {
    for (qsizetype at = 0; at < pcm.size(); at += 3200) {
      const QByteArray piece = pcm.mid(at, 3200);
      clock_->advance(std::chrono::milliseconds(piece.size() / 32));
      recorder_->push(piece);
    }
    const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
    ASSERT_TRUE(waitUntil([&] { return state().elapsed == capture->recordedTime(); }));
  }

  // The lines shown, a draft marked with "~".
  QStringList shownTexts() const {
    QStringList texts;
    for (const LiveTranscriptSegment& s : state().segments)
      texts << (s.isFinal ? s.text : QStringLiteral("~") + s.text);
    return texts;
  }

  Recording row(qint64 id) { return *awaitTask(container_->read(recordingRepositoryProvider)->getRecordingById(id)); }

  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::chrono::milliseconds stallLimit_ = std::chrono::hours(24);  // RecordingService::Options::stallLimit
  FakeAudioRecorder* recorder_ = nullptr;  // set by recordingService()
  QString root_;
  std::unique_ptr<rx::ProviderContainer> container_;
  std::shared_ptr<AppDatabase> database_;
  rx::Subscription subscription_;
  std::shared_ptr<RecordingSessionNotifier> notifier_;

 private:
  class NoKeepAwake final : public KeepAwake {
   public:
    void acquire() override {}
    void release() override {}
  };

  std::shared_ptr<KeepAwake> previousKeepAwake_;
};

}  // namespace test_support
