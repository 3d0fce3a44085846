// The whole road of a recording with a real recognition model: the session records from the test
// environment's PulseAudio pipe microphone, the product's on-device provider runs the real worker on the
// model named by TALLOWIN_LIVE_STT_MODEL_DIR (support/real_speech.h), the lines land in the database
// file under a temporary data root, and the stopped recording's WAV is read back by soxi. Skipped
// without the variable or outside scripts/with-test-env.sh.

#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "platform/recorder/qt_audio_recorder.h"
#include "services/audio/background_capture.h"
#include "services/audio/recording_providers.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/speech_fixture.h"
#include "services/speech/speech_service_provider.h"
#include "services/storage/app_data_dir.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/pulse_test_mic.h"
#include "support/real_speech.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::looseWords;
using test_support::waitUntil;

namespace {

class NoKeepAwake final : public KeepAwake {
 public:
  void acquire() override {}
  void release() override {}
};

class RecordingSessionRealSpeech : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    QString why;
    const std::optional<test_support::RealModelSet> set = test_support::findRealModelSet(&why);
    if (!set) {
      if (qEnvironmentVariableIsEmpty(test_support::kRealModelDirVariable)) GTEST_SKIP() << why.toStdString();
      FAIL() << why.toStdString();
    }
    if (set->engine != LiveSttEngine::whisperBase) GTEST_SKIP() << "English speech needs a Whisper set";
    if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
    if (!test_support::soxiInstalled()) GTEST_SKIP() << "soxi is not installed";
    TempDatabaseTest::SetUp();
    ASSERT_TRUE(models_.isValid());
    const QString vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
    ASSERT_TRUE(test_support::layOutModelRoot(*set, models_.path(), vad, &why).has_value()) << why.toStdString();

    previousKeepAwake_ = BackgroundCapture::setKeepAwake(std::make_shared<NoKeepAwake>());
    root_ = awaitTask(AppDataDir::path());
    RecordingService::Options capture;
    capture.dataRoot = [root = root_]() -> QCoro::Task<QString> { co_return root; };
    auto recordingService = std::make_shared<RecordingService>(
        std::make_unique<QtAudioRecorder>(test_support::pipeMicDeviceId()), std::move(capture));

    // The product's on-device provider and worker; only the model root is the test's.
    SpeechService::Options speechOptions;
    speechOptions.loadEngine = [] { return SttEngine::onDevice; };
    speechOptions.providers = SttProviders([this]() -> std::shared_ptr<SpeechProvider> {
      WorkerBackendFactory::Options backends;
      backends.modelRoot = [root = models_.path()]() -> QCoro::Task<QString> { co_return root; };
      LiveSttSpeechProvider::Options options;
      options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
      auto provider = LiveSttSpeechProvider::create(std::move(options));
      provider_ = provider;
      return provider;
    });

    // Tests reach only loopback: the speaker model, which the refinement after stop asks for, comes from
    // a closed loopback port, so speaker separation runs without it as on a machine offline.
    auto preferences = std::make_shared<test_support::InMemoryPreferenceStore>();
    preferences->setString(QString::fromLatin1(preference_keys::kSpeakerModelUrl),
                           QStringLiteral("http://127.0.0.1:9/speaker.onnx"));
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root_)),
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
        recordingServiceProvider.overrideWithValue(recordingService),
        speechServiceProvider.overrideWithValue(std::make_shared<SpeechService>(std::move(speechOptions))),
    });
    awaitTask(container_->future(databaseInitProvider));
    subscription_ = container_->listen(recordingSessionProvider, [](const RecordingSessionState&) {});
    notifier_ = container_->read(recordingSessionProvider.notifier);
  }

  void TearDown() override {
    if (!container_) return;
    notifier_.reset();
    subscription_.close();
    container_.reset();
    BackgroundCapture::setKeepAwake(previousKeepAwake_);
    TempDatabaseTest::TearDown();
  }

  QTemporaryDir models_;
  QString root_;
  std::weak_ptr<LiveSttSpeechProvider> provider_;
  std::unique_ptr<rx::ProviderContainer> container_;
  rx::Subscription subscription_;
  std::shared_ptr<RecordingSessionNotifier> notifier_;
  std::shared_ptr<KeepAwake> previousKeepAwake_;
};

TEST_F(RecordingSessionRealSpeech, SpokenLectureIsStoredAndItsWavPlaysItsLength) {
  const speech_fixture::TwoSentences speech = speech_fixture::lectureAtNine();
  ASSERT_FALSE(speech.pcm.isEmpty());
  test_support::PulseMicLock mic;
  awaitTask(notifier_->setSourceLang(QStringLiteral("en-US")));
  awaitTask(notifier_->start(), 60s);
  ASSERT_EQ(notifier_->state().status, RecordingSessionStatus::recording)
      << notifier_->state().errorMessage.value_or(QString()).toStdString();
  const qint64 id = *notifier_->state().recordingId;
  ASSERT_TRUE(waitUntil([&] { return provider_.lock() && provider_.lock()->hasBackend(); }, 60s))
      << "the worker did not become ready";

  mic.feed(speech.pcm);
  const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
  ASSERT_TRUE(waitUntil([&] { return capture->capturedBytes() >= speech.pcm.size(); }, 30s));
  awaitTask(notifier_->stop(), 90s);

  // Read back through a connection of its own on the data root's database file.
  const std::shared_ptr<AppDatabase> file = openDatabase(QDir(root_).filePath(AppDataDir::kDatabaseFileName));
  const SqlResult rows = awaitTask(file->customSelect(
      QStringLiteral("SELECT original_text, start_ms FROM transcript_segments WHERE recording_id = ? ORDER BY start_ms"),
      {SqlValue(id)}));
  QStringList words;
  QStringList texts;
  for (const auto& row : rows.rows) {
    texts << row.at(0).text();
    words << looseWords(row.at(0).text());
  }
  // Most of the spoken words, the lecture sentence before the one about tomorrow (a small model mishears
  // a word now and then; tiny hears espeak-ng's "nine" as "night").
  const qsizetype lecture = words.indexOf(QStringLiteral("lecture"));
  const qsizetype tomorrow = words.lastIndexOf(QStringLiteral("tomorrow"));
  const std::string stored = texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_GE(lecture, 0) << stored;
  EXPECT_GT(tomorrow, lecture) << stored;
  EXPECT_GE(test_support::wordRecall(speech.firstText + QLatin1Char(' ') + speech.secondText,
                                     texts.join(QLatin1Char(' '))),
            0.6)
      << stored;

  const SqlResult recording = awaitTask(file->customSelect(
      QStringLiteral("SELECT status, duration_sec, audio_path FROM recordings WHERE id = ?"), {SqlValue(id)}));
  ASSERT_EQ(recording.rows.size(), 1u);
  EXPECT_EQ(recording.rows.at(0).at(0).text(), QStringLiteral("completed"));
  const QString wav = QDir(root_).filePath(recording.rows.at(0).at(2).text());
  const test_support::SoxiFacts facts = test_support::soxi(wav);
  ASSERT_TRUE(facts.accepted) << facts.output.toStdString();
  EXPECT_EQ(facts.sampleRate, 16000);
  EXPECT_EQ(facts.channels, 1);
  // Everything the microphone played is in the file, and the row's length is the file's.
  EXPECT_GE(facts.samples * 2, speech.pcm.size());
  EXPECT_EQ(QFileInfo(wav).size(), 44 + facts.samples * 2);
  EXPECT_EQ(recording.rows.at(0).at(1).integer(), facts.samples / 16000);
}

}  // namespace
