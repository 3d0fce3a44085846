// Decoding with real recogniser models, which the build machines do not have: the tests run only when
// TALLOWIN_LIVE_STT_MODEL_DIR names a folder with a real set (see support/real_speech.h), laid out here
// in a temporary model root as the application keeps a downloaded set; the Silero model comes from the
// build's assets. Without the variable they are reported as skipped.
//
// A small model mishears now and then, so texts are compared loosely (lower case, "nine" and "9" alike):
// most of a sentence's words, and the one that carries it.

#include "platform/recorder/qt_audio_recorder.h"
#include "services/audio/recording_service.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/speech_fixture.h"
#include "services/speech/workers/live_stt_worker.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/pulse_test_mic.h"
#include "support/real_speech.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::looseWords;
using test_support::waitUntil;

namespace {

constexpr qint64 kToleranceMs = 400;

struct Heard {
  QString text;
  qint64 startMs = 0;
};

class LiveSttRealModels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty(test_support::kRealModelDirVariable)) return;  // every test skips
    speech_ = new speech_fixture::TwoSentences(speech_fixture::lectureAtNine());
  }
  static void TearDownTestSuite() {
    delete speech_;
    speech_ = nullptr;
  }

  // Skips without the variable; fails when it names a folder without a complete set.
  void SetUp() override {
    QString why;
    set_ = test_support::findRealModelSet(&why);
    if (!set_) {
      if (qEnvironmentVariableIsEmpty(test_support::kRealModelDirVariable)) GTEST_SKIP() << why.toStdString();
      FAIL() << why.toStdString();
    }
    ASSERT_TRUE(speech_ && !speech_->pcm.isEmpty());
    ASSERT_TRUE(root_.isValid());
    const QString vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
    const std::optional<LiveSttPaths> paths = test_support::layOutModelRoot(*set_, root_.path(), vad, &why);
    ASSERT_TRUE(paths.has_value()) << why.toStdString();
    paths_ = *paths;
  }

  // Two finals, each with most of its sentence's words (60 %; the first with "lecture"), whose starts lie the
  // sentences' distance apart. "nine" is not required: tiny hears espeak-ng's "nine" as "night".
  static void expectTheTwoSentences(const std::vector<Heard>& heard) {
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(looseWords(heard[0].text).contains(QStringLiteral("lecture"))) << heard[0].text.toStdString();
    EXPECT_GE(test_support::wordRecall(speech_->firstText, heard[0].text), 0.6) << heard[0].text.toStdString();
    EXPECT_GE(test_support::wordRecall(speech_->secondText, heard[1].text), 0.6) << heard[1].text.toStdString();
    EXPECT_NEAR(heard[1].startMs - heard[0].startMs, speech_->secondSpeechMs - speech_->firstSpeechMs, kToleranceMs);
  }

  // The finals of the shipped worker for `pcm`, fed in 100 ms pieces as the capture delivers them.
  std::vector<Heard> throughTheWorker(const QByteArray& pcm) {
    auto worker = awaitTask(LiveSttWorker::spawn(set_->language, paths_), 60s);
    std::vector<Heard> heard;
    worker->onResult = [&](const LiveSttResult& result) { heard.push_back({result.text, result.startMs}); };
    for (qsizetype at = 0; at < pcm.size(); at += 3200) worker->feed(pcm.mid(at, 3200), at);
    awaitTask(worker->flush(), 120s);
    worker->close();
    return heard;
  }

  static speech_fixture::TwoSentences* speech_;
  std::optional<test_support::RealModelSet> set_;
  QTemporaryDir root_;
  LiveSttPaths paths_;
};

speech_fixture::TwoSentences* LiveSttRealModels::speech_ = nullptr;

TEST_F(LiveSttRealModels, ShippedWorkerTranscribesSpeech) {
  const std::vector<Heard> heard = throughTheWorker(speech_->pcm);

  expectTheTwoSentences(heard);
  // The worker's times are the recording's: the first sentence starts where its voice does.
  ASSERT_FALSE(heard.empty());
  EXPECT_NEAR(heard[0].startMs, speech_->firstSpeechMs, kToleranceMs);
}

// sherpa-onnx ends a Whisper decode after six tokens per second of audio by default; tiny hears this
// sentence in more ("Just come here, Matamamu, we must tap the" was all that came back). The worker raises
// the limit, so the decode reaches the sentence's last word.
TEST_F(LiveSttRealModels, ASentenceWithManyTokensComesBackToItsLastWord) {
  const QByteArray spoken = test_support::speechPcm(
      QStringLiteral("Doctors can hear that as a murmur with a stethoscope."), QStringLiteral("en+m3"));
  ASSERT_FALSE(spoken.isEmpty()) << "espeak-ng or sox could not be run";
  const QByteArray pcm = speech_fixture::silence(500) + spoken + speech_fixture::silence(1500);
  QStringList texts;
  for (const Heard& final : throughTheWorker(pcm)) texts << final.text;

  // The last word alone would pass on a text with none of the others right, so the words before it count
  // too: at least as many as the reference decode of this audio keeps (whisper-cli, greedy: "Dr. Cunkey and
  // Mattama movement with a step of scope.", 2 of the 10 words) and one more.
  const QString text = texts.join(QLatin1Char(' '));
  std::printf("said: Doctors can hear that as a murmur with a stethoscope.\nheard: %s\n", qPrintable(text));
  EXPECT_TRUE(text.contains(QStringLiteral("scope"), Qt::CaseInsensitive)) << text.toStdString();
  EXPECT_GE(test_support::wordRecall(QStringLiteral("Doctors can hear that as a murmur with a stethoscope."), text), 0.3)
      << text.toStdString();
}

// A soft onset: the detector declares speech about 200 ms after "Pho" begins, and without the audio
// before the segment the recogniser heard "So since the ..." for "Photosynthesis". The first word comes
// back, and most of the rest (the reference decode of this audio hears 4 of the 6 words).
TEST_F(LiveSttRealModels, ASoftOnsetKeepsTheFirstWord) {
  if (set_->engine != LiveSttEngine::whisperBase) GTEST_SKIP() << "English speech needs a Whisper set";
  const QString said = QStringLiteral("Photosynthesis converts light into chemical energy.");
  const QByteArray spoken = test_support::speechPcm(said, QStringLiteral("en+m3"), 0, 50);
  ASSERT_FALSE(spoken.isEmpty()) << "espeak-ng or sox could not be run";
  QStringList texts;
  for (const Heard& final : throughTheWorker(speech_fixture::silence(1000) + spoken + speech_fixture::silence(1500))) {
    texts << final.text;
  }

  const QString text = texts.join(QLatin1Char(' '));
  std::printf("said: %s\nheard: %s\n", qPrintable(said), qPrintable(text));
  ASSERT_FALSE(looseWords(text).isEmpty());
  EXPECT_EQ(looseWords(text).first(), QStringLiteral("photosynthesis")) << text.toStdString();
  EXPECT_GE(test_support::wordRecall(said, text), 0.5) << text.toStdString();
}

TEST_F(LiveSttRealModels, OnDeviceProviderTranscribesThePipeMicrophone) {
  if (set_->engine != LiveSttEngine::whisperBase) GTEST_SKIP() << "English speech needs a Whisper set";
  if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
  test_support::PulseMicLock mic;
  QTemporaryDir data;
  RecordingService::Options capture;
  capture.dataRoot = [path = data.path()]() -> QCoro::Task<QString> { co_return path; };
  RecordingService recording(std::make_unique<QtAudioRecorder>(test_support::pipeMicDeviceId()), std::move(capture));

  // The product's factory and worker; only the model root is the test's.
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [root = root_.path()]() -> QCoro::Task<QString> { co_return root; };
  LiveSttSpeechProvider::Options options;
  options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
  auto provider = LiveSttSpeechProvider::create(std::move(options));
  awaitTask(provider->initialize(QStringLiteral("en-US")));
  awaitTask(recording.startRecording());
  provider->attachPcm(PcmSignal(&recording, &RecordingService::pcmChunk), recording.capturedBytes());
  auto stream = provider->startListening();
  std::vector<TranscriptEvent> events;
  std::vector<QString> errors;
  QObject::connect(stream.get(), &TranscriptStream::transcript, [&](const TranscriptEvent& e) { events.push_back(e); });
  QObject::connect(stream.get(), &TranscriptStream::error, [&](const QString& m) { errors.push_back(m); });
  ASSERT_TRUE(waitUntil([&] { return provider->hasBackend(); }, 60s)) << "the worker did not become ready";

  mic.feed(speech_->pcm);
  ASSERT_TRUE(waitUntil([&] { return recording.capturedBytes() >= speech_->pcm.size(); }, 30s));
  awaitTask(provider->stopListening(), 60s);
  awaitTask(recording.stopRecording());

  std::vector<Heard> heard;
  for (const TranscriptEvent& event : events) {
    EXPECT_TRUE(event.isFinal) << event.text.toStdString();
    heard.push_back({event.text, event.startMs.value_or(-1)});
  }
  expectTheTwoSentences(heard);
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

}  // namespace
