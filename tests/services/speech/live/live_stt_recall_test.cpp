// How much of what is said the on-device recogniser hears, with a real model, through the pipe
// microphone: the recall corpus (tests/speech/make_recall_corpus.sh: lecture sentences in English,
// Spanish and Chinese, two espeak-ng voices each) is spoken into the capture with pauses between the
// sentences, and every sentence's transcript is scored against its text, in words (characters for
// Chinese), beside the same model's reference decode of the sentence's file (whisper-cli, greedy).
//
// Opt-in: runs only when TALLOWIN_LIVE_STT_MODEL_DIR names a real Whisper set with its whisper.cpp model
// and TALLOWIN_WHISPER_SERVER names the server whose whisper-cli gives the reference; skipped otherwise.
//
// The thresholds, from a whole run of the English and Spanish corpus (152 sentences, four voices):
// - per voice, the live word (character) error rate is at most kMaxErrorRatio times the reference's: the
//   run gave 0.62 to 1.16;
// - a sentence's live recall may fall below the reference's by more than kRecallMargin for at most one
//   sentence in ten (kMaxShareBelowMargin): 10 of the 152 did, at most 3 of a voice's 40. Two decodes by
//   the same recogniser of one sentence with 0 and 300 ms of silence before it differ by up to 0.3 in
//   recall (tiny is sensitive to where the audio starts), and a sentence the detector splits unluckily
//   is heard worse as a whole;
// - no sentence falls below the reference by more than kRecallFloorMargin: the worst of the 152 fell 0.64
//   (0.27 for 0.91). A transcript that keeps only a keyword of a sentence the reference hears well falls
//   further than that, and keywords alone over a voice miss the error-rate bound by far.
// Each transcript is printed beside its text and the reference, passing or not.

#include "platform/recorder/qt_audio_recorder.h"
#include "services/audio/recording_service.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/speech_fixture.h"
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
using test_support::waitUntil;

namespace {

constexpr double kRecallMargin = 0.3;
constexpr double kMaxShareBelowMargin = 0.1;
constexpr double kRecallFloorMargin = 0.7;
constexpr double kMaxErrorRatio = 1.2;
// Recalls are shares of small counts: compare them with room for the rounding of 0.9 - 0.3.
constexpr double kRecallEpsilon = 1e-9;
constexpr int kLeadMs = 1000;
constexpr int kPauseMs = 1200;
// A final belongs to the sentence that began at most this long after the final's start (the detector
// may start a little early, and the recogniser's time is the segment's).
constexpr qint64 kEarlyStartMs = 500;

struct CorpusVoice {
  const char* language;
  const char* voice;
  const char* locale;  // what the user would pick for the recording
};

void PrintTo(const CorpusVoice& v, std::ostream* out) { *out << v.voice; }

class LiveSttRecall : public ::testing::TestWithParam<CorpusVoice> {
 protected:
  void SetUp() override {
    QString why;
    set_ = test_support::findRealModelSet(&why);
    if (!set_) {
      if (qEnvironmentVariableIsEmpty(test_support::kRealModelDirVariable)) GTEST_SKIP() << why.toStdString();
      FAIL() << why.toStdString();
    }
    if (set_->engine != LiveSttEngine::whisperBase) GTEST_SKIP() << "the corpus's languages need a Whisper set";
    cli_ = test_support::whisperCliProgram();
    ggml_ = test_support::whisperCppModelIn(set_->folder);
    if (cli_.isEmpty() || ggml_.isEmpty()) {
      GTEST_SKIP() << "the reference decode needs whisper-cli beside " << test_support::kWhisperServerVariable
                   << " and a ggml model in the model folder";
    }
    if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
    ASSERT_TRUE(root_.isValid());
    const QString vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
    ASSERT_TRUE(test_support::layOutModelRoot(*set_, root_.path(), vad, &why).has_value()) << why.toStdString();
  }

  std::optional<test_support::RealModelSet> set_;
  QString cli_;
  QString ggml_;
  QTemporaryDir root_;
};

TEST_P(LiveSttRecall, EverySentenceKeepsWhatTheReferenceDecodeHears) {
  const CorpusVoice& voice = GetParam();
  const QString language = QString::fromLatin1(voice.language);
  QString why;
  const auto corpus = test_support::loadRecallCorpus(
      test_support::sourceDir() + QStringLiteral("/tests/speech/make_recall_corpus.sh"),
      test_support::recallCorpusFolder(), &why);
  ASSERT_TRUE(corpus.has_value()) << why.toStdString();
  QList<test_support::RecallSentence> sentences;
  for (const auto& sentence : *corpus) {
    if (sentence.voice == QLatin1String(voice.voice)) sentences << sentence;
  }
  ASSERT_GE(sentences.size(), 30) << "the corpus has too few sentences in " << voice.voice;
  QStringList files;
  for (const auto& sentence : sentences) files << sentence.wavFile;
  const auto reference = test_support::referenceDecode(cli_, ggml_, language, files, &why);
  ASSERT_TRUE(reference.has_value()) << why.toStdString();
  const QHash<QChar, QChar> traditional = test_support::traditionalCharacters(
      test_support::buildDir() + QStringLiteral("/data/assets/opencc/s2twp.txt"));
  ASSERT_FALSE(traditional.isEmpty());

  // The product's capture on the pipe microphone and the product's provider and worker.
  test_support::PulseMicLock mic;
  QTemporaryDir data;
  RecordingService::Options capture;
  capture.dataRoot = [path = data.path()]() -> QCoro::Task<QString> { co_return path; };
  RecordingService recording(std::make_unique<QtAudioRecorder>(test_support::pipeMicDeviceId()), std::move(capture));
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [root = root_.path()]() -> QCoro::Task<QString> { co_return root; };
  LiveSttSpeechProvider::Options options;
  options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
  auto provider = LiveSttSpeechProvider::create(std::move(options));
  awaitTask(provider->initialize(QString::fromLatin1(voice.locale)));
  awaitTask(recording.startRecording());
  provider->attachPcm(PcmSignal(&recording, &RecordingService::pcmChunk), recording.capturedBytes());
  auto stream = provider->startListening();
  std::vector<TranscriptEvent> events;
  QStringList errors;
  QObject::connect(stream.get(), &TranscriptStream::transcript, [&](const TranscriptEvent& e) { events.push_back(e); });
  QObject::connect(stream.get(), &TranscriptStream::error, [&](const QString& m) { errors << m; });
  ASSERT_TRUE(waitUntil([&] { return provider->hasBackend(); }, 60s)) << "the worker did not become ready";

  // One sentence at a time, each followed by its pause; the next goes in once the capture has it and the
  // worker has caught up, so no audio is dropped for a backlog.
  std::vector<qint64> startsMs;
  qint64 fed = 0;
  const auto speak = [&](const QByteArray& pcm) {
    mic.feed(pcm);
    fed += pcm.size();
    return waitUntil([&] { return recording.capturedBytes() >= fed; }, 60s) &&
           waitUntil([&] { return provider->backlogBytes() <= LiveSttSpeechProvider::maxBacklogBytes / 4; }, 120s);
  };
  ASSERT_TRUE(speak(speech_fixture::silence(kLeadMs)));
  for (const auto& sentence : sentences) {
    startsMs.push_back(fed / speech_fixture::kBytesPerMs);
    ASSERT_TRUE(speak(sentence.pcm + speech_fixture::silence(kPauseMs))) << "the capture or the worker stalled";
  }
  awaitTask(provider->stopListening(), 120s);
  awaitTask(recording.stopRecording());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  QList<QPair<qint64, QString>> finals;
  for (const TranscriptEvent& event : events) finals.append({event.startMs.value_or(-1), event.text});
  const QStringList heard = test_support::transcriptsPerSentence(startsMs, finals, kEarlyStartMs);

  qsizetype units = 0, liveErrors = 0, referenceErrors = 0, belowMargin = 0;
  for (qsizetype i = 0; i < sentences.size(); ++i) {
    const QStringList expected = test_support::scoringUnits(sentences[i].text, language, traditional);
    const QStringList live = test_support::scoringUnits(heard[i], language, traditional);
    const QStringList ref = test_support::scoringUnits(reference->at(i), language, traditional);
    const double liveRecall = test_support::unitRecall(expected, live);
    const double referenceRecall = test_support::unitRecall(expected, ref);
    units += expected.size();
    liveErrors += test_support::editDistance(expected, live);
    referenceErrors += test_support::editDistance(expected, ref);
    std::printf("%s %.2f/%.2f  said: %s\n      live: %s\n      reference: %s\n", voice.voice, liveRecall,
                referenceRecall, qPrintable(sentences[i].text), qPrintable(heard[i]), qPrintable(reference->at(i)));
    if (liveRecall + kRecallEpsilon < referenceRecall - kRecallMargin) ++belowMargin;
    EXPECT_GE(liveRecall + kRecallEpsilon, referenceRecall - kRecallFloorMargin)
        << "said: " << sentences[i].text.toStdString() << "\nlive: " << heard[i].toStdString()
        << "\nreference: " << reference->at(i).toStdString();
  }
  const double liveRate = static_cast<double>(liveErrors) / static_cast<double>(units);
  const double referenceRate = static_cast<double>(referenceErrors) / static_cast<double>(units);
  std::printf("%s: %s error rate live %.3f, reference %.3f, ratio %.2f over %lld sentences\n", voice.voice,
              language == QLatin1String("zh") ? "character" : "word", liveRate, referenceRate,
              referenceRate > 0 ? liveRate / referenceRate : 0.0, static_cast<long long>(sentences.size()));
  EXPECT_LE(liveRate, referenceRate * kMaxErrorRatio);
  EXPECT_LE(static_cast<double>(belowMargin), kMaxShareBelowMargin * static_cast<double>(sentences.size()))
      << belowMargin << " sentences fell more than " << kRecallMargin << " below the reference's recall";
}

INSTANTIATE_TEST_SUITE_P(Corpus, LiveSttRecall,
                         ::testing::Values(CorpusVoice{"en", "en+m3", "en-US"}, CorpusVoice{"en", "en-us+f3", "en-US"},
                                           CorpusVoice{"es", "es+m3", "es-ES"}, CorpusVoice{"es", "es-419+f3", "es-MX"},
                                           CorpusVoice{"zh", "cmn-latn-pinyin+m3", "zh-CN"},
                                           CorpusVoice{"zh", "cmn-latn-pinyin+f3", "zh-CN"}),
                         [](const auto& info) {
                           std::string name = info.param.voice;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
