// The recogniser engine in this process with the real runtime and Silero detector and a decoder
// that only counts: the bookkeeping that the segment times of the worker tests rest on.

#include "segment_text.h"
#include "services/speech/speech_fixture.h"
#include "sherpa_runtime.h"
#include "support/test_paths.h"
#include "voice_detector.h"
#include "whisper_engine.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <stdexcept>

namespace {

// Ignores the audio and gives every segment the same text, so tests using it depend on the
// engine's bookkeeping alone. Decoder builds are recorded by the factory in makeEngine, not here.
class CountingDecoder final : public SegmentDecoder {
 public:
  QString decode(const std::vector<float>&) override { return QStringLiteral("text"); }
};

// Keeps every stretch of audio it is given.
class RecordingDecoder final : public SegmentDecoder {
 public:
  // Holds a reference to the fixture's vector, because the engine owns the decoder and the test
  // needs the audio from outside. The vector must outlive the engine.
  explicit RecordingDecoder(std::vector<std::vector<float>>& handed) : handed_(handed) {}
  QString decode(const std::vector<float>& samples) override {
    handed_.push_back(samples);
    return QStringLiteral("text");
  }

 private:
  std::vector<std::vector<float>>& handed_;
};

// Two little-endian bytes make one sample and an odd last byte is dropped. Dividing by 32768 maps
// -32768 to -1.0 and 16384 to 0.5; the hand-over test compares exactly, so this scaling must match
// the engine's.
std::vector<float> floatSamples(const QByteArray& pcm) {
  std::vector<float> samples(static_cast<size_t>(pcm.size() / 2));
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(qFromLittleEndian<qint16>(pcm.constData() + 2 * i)) / 32768.0f;
  }
  return samples;
}

class WhisperEngineBookkeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = SherpaRuntime::load(SherpaRuntime::libraryPathIn(test_support::buildDir() + QStringLiteral("/data")));
    // Only the detector's model path is filled in; the factories below ignore the paths they are
    // given.
    paths_.vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
  }

  std::unique_ptr<WhisperEngine> makeEngine(const QString& language) {
    auto factory = [this](const SherpaRuntime&, const LiveSttPaths&, const QString& lang) -> std::unique_ptr<SegmentDecoder> {
      // Recorded before the throw below, so builds_ also lists the attempts that fail.
      builds_.push_back(lang);
      if (lang == QLatin1String("xx")) throw std::runtime_error("no model for xx");
      return std::make_unique<CountingDecoder>();
    };
    return std::make_unique<WhisperEngine>(*runtime_, paths_, language, factory,
                                           [this](const LiveSttResult& result) { results_.push_back(result); });
  }

  // An engine whose decoder keeps the audio it is given in handed_.
  std::unique_ptr<WhisperEngine> makeRecordingEngine() {
    auto factory = [this](const SherpaRuntime&, const LiveSttPaths&, const QString&) -> std::unique_ptr<SegmentDecoder> {
      return std::make_unique<RecordingDecoder>(handed_);
    };
    return std::make_unique<WhisperEngine>(*runtime_, paths_, QStringLiteral("en"), factory,
                                           [this](const LiveSttResult& result) { results_.push_back(result); });
  }

  // The detector's own segments of `pcm` fed in whole windows, as [start, end) sample indices.
  std::vector<std::pair<qint64, qint64>> detectorSegments(const std::vector<float>& samples) {
    // A fresh detector run apart from the engine, which gives the reference the engine's cuts are
    // compared with.
    VoiceDetector vad(*runtime_, paths_.vad);
    std::vector<std::pair<qint64, qint64>> segments;
    const auto take = [&] {
      while (!vad.empty()) {
        const VoiceDetector::Segment segment = vad.takeFront();
        segments.emplace_back(segment.start, segment.start + static_cast<qint64>(segment.samples.size()));
      }
    };
    size_t at = 0;
    // Samples behind the last whole window are left out, so with 750 samples the detector gets 512
    // and never sees the other 238.
    for (; at + WhisperEngine::kWindowSamples <= samples.size(); at += WhisperEngine::kWindowSamples) {
      vad.acceptWaveform(samples.data() + at, WhisperEngine::kWindowSamples);
      take();
    }
    // Speech still open at the end of the samples becomes a segment only through the flush, hence
    // the second take().
    vad.flush();
    take();
    return segments;
  }

  std::unique_ptr<SherpaRuntime> runtime_;
  LiveSttPaths paths_;
  std::vector<QString> builds_;
  std::vector<LiveSttResult> results_;
  std::vector<std::vector<float>> handed_;
};

// Two sentences, the second ended by the flush rather than by silence: each stretch the recogniser gets
// is the recording's own audio from 300 ms before the detector's segment to 200 ms after it (as far as
// the recording reaches), the stretches never overlap, and the results keep the segments' own starts.
TEST_F(WhisperEngineBookkeeping, HandsEachSegmentOverWithPreRollAndTailOnce) {
  const QByteArray first = speech_fixture::speak(QStringLiteral("Photosynthesis converts light into chemical energy."));
  const QByteArray second = speech_fixture::speak(QStringLiteral("The lecture starts at nine."));
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  const QByteArray pcm = speech_fixture::silence(1000) + first + speech_fixture::silence(1200) + second;
  const std::vector<float> recording = floatSamples(pcm);
  const std::vector<std::pair<qint64, qint64>> segments = detectorSegments(recording);
  ASSERT_EQ(segments.size(), 2u);
  // The first segment must start later than the pre-roll is long; otherwise its cut would be
  // limited by the start of the recording and the full pre-roll would go untested.
  ASSERT_GT(segments[0].first, WhisperEngine::kPreRollSamples);

  auto engine = makeRecordingEngine();
  // 3200 bytes are 1600 samples, or three windows of 512 and 64 over, so the engine has to carry
  // samples between chunks. `at` is a byte offset and leaves no gap.
  for (qsizetype at = 0; at < pcm.size(); at += 3200) engine->feed(pcm.mid(at, 3200), at);
  engine->flush();

  ASSERT_EQ(handed_.size(), 2u);
  ASSERT_EQ(results_.size(), 2u);
  qint64 previousEnd = 0;
  for (size_t i = 0; i < 2; ++i) {
    const auto [start, end] = segments[i];
    // Pre-roll never reaches back into audio already handed over. With 4800 samples of pre-roll, a
    // segment starting at 42000 would be cut from 37200, but if the previous cut ended at 40000 it
    // begins there.
    const qint64 from = std::max(start - WhisperEngine::kPreRollSamples, previousEnd);
    // The flush ends the second segment near the end of the recording, where fewer samples than a
    // full tail may be left.
    const qint64 to = std::min<qint64>(end + WhisperEngine::kTailSamples, static_cast<qint64>(recording.size()));
    const std::vector<float> expected(recording.begin() + from, recording.begin() + to);
    EXPECT_EQ(handed_[i].size(), expected.size()) << "segment " << i;
    // Compared inside EXPECT_TRUE so that a failure gives the message and not a listing of
    // samples.
    EXPECT_TRUE(handed_[i] == expected) << "segment " << i << " is not the recording's audio around it";
    // The time comes from the detector's start, not from the earlier start of the pre-roll: sample
    // 42000 at 16 kHz gives 2625 ms. Multiplying first keeps the milliseconds that dividing first
    // would lose.
    EXPECT_EQ(results_[i].startMs, start * 1000 / WhisperEngine::kSampleRate);
    previousEnd = to;
  }
  // Holds because the second cut's tail is stopped by the end of the recording, so nothing after
  // it is left undecoded.
  EXPECT_EQ(engine->decodedUpTo(), static_cast<qint64>(recording.size()));
}

TEST_F(WhisperEngineBookkeeping, FlushRebasesOnTheSamplesStillPendingAndAGapOnItsOffset) {
  auto engine = makeEngine(QStringLiteral("en"));
  engine->feed(QByteArray(1500, '\0'), 0);  // 750 samples: one window to the detector, 238 pending
  EXPECT_EQ(engine->pendingSampleCount(), 238);
  EXPECT_EQ(engine->expectedNextByteOffset(), 1500);
  engine->flush();
  // The next sample the detector receives is sample 512 of the recording.
  EXPECT_EQ(engine->baseSampleIndex(), 512);

  engine->feed(QByteArray(1000, '\0'), 1500);  // contiguous: the base stays
  EXPECT_EQ(engine->baseSampleIndex(), 512);
  // The 238 pending samples and the 500 new ones make 738; one window of 512 goes to the detector
  // and 226 remain.
  EXPECT_EQ(engine->pendingSampleCount(), 226);

  engine->feed(QByteArray(1000, '\0'), 40000);  // a gap: pending samples dropped, base at the chunk
  // Byte 2500 was expected, so offset 40000 is a gap and the base becomes 40000 / 2 = 20000. Had
  // the 226 old samples been kept, 726 would have filled a window; 500 pending shows they were
  // dropped.
  EXPECT_EQ(engine->baseSampleIndex(), 20000);
  EXPECT_EQ(engine->pendingSampleCount(), 500);
  EXPECT_EQ(engine->expectedNextByteOffset(), 41000);
  EXPECT_TRUE(results_.empty());
}

TEST_F(WhisperEngineBookkeeping, LanguageSwitchRebuildsOnlyWhenNeededAndRetriesAfterAFailure) {
  auto engine = makeEngine(QStringLiteral("en"));
  engine->setLanguage(QStringLiteral("en"));
  // The single entry is the constructor's build; asking for the language already loaded adds none.
  EXPECT_EQ(builds_, (std::vector<QString>{QStringLiteral("en")}));
  // The factory's runtime_error reaches the caller as a LanguageSwitchError.
  EXPECT_THROW(engine->setLanguage(QStringLiteral("xx")), LanguageSwitchError);
  // The requested language is kept even though its decoder could not be built, so an equal name
  // alone must not count as loaded: the repeated request below has to try the build again.
  EXPECT_EQ(engine->language(), QStringLiteral("xx"));
  EXPECT_THROW(engine->setLanguage(QStringLiteral("xx")), LanguageSwitchError);
  engine->setLanguage(QStringLiteral("de"));
  EXPECT_EQ(builds_, (std::vector<QString>{QStringLiteral("en"), QStringLiteral("xx"), QStringLiteral("xx"),
                                           QStringLiteral("de")}));
}

TEST_F(WhisperEngineBookkeeping, OperationsAfterCloseFailWithoutTouchingFreedObjects) {
  auto engine = makeEngine(QStringLiteral("en"));
  engine->close();
  // 1024 bytes are exactly one window, enough to reach the detector if the engine were still open.
  EXPECT_THROW(engine->feed(QByteArray(1024, '\0'), 0), std::runtime_error);
  EXPECT_THROW(engine->flush(), std::runtime_error);
  EXPECT_THROW(engine->setLanguage(QStringLiteral("de")), std::runtime_error);
  // Closing twice must not throw.
  engine->close();
}

// ---- the text of a segment ----

struct TextCase {
  const char* name;
  const char* decoded;
  // Compared after conversion to QString, so a null and an empty result don't count as different
  // only if QString's equality treats them alike, which it does.
  const char* expected;  // empty: the segment yields no text
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class SegmentText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SegmentText, DropsNonSpeechAndSpacesBetweenCjk) {
  EXPECT_EQ(segmentText(QString::fromUtf8(GetParam().decoded)), QString::fromUtf8(GetParam().expected));
}

// Text made up only of bracketed runs is dropped, even with mismatched brackets, but a run beside
// words stays. Two notes are dropped while a single one is kept. Spaces go only where both
// neighbours are CJK, so "東京 tower" keeps its space, and the ideographic space counts as one too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentText,
    ::testing::Values(TextCase{"music", "(music)", ""}, TextCase{"notes", "  ♪ ♪  ", ""},
                      TextCase{"blankAudio", "[BLANK_AUDIO]", ""}, TextCase{"fullWidthRuns", "【音乐】 （笑）", ""},
                      TextCase{"mismatchedCloser", "[inaudible)", ""},
                      TextCase{"runBeforeWords", "(laughs) hello", "(laughs) hello"},
                      TextCase{"loneNote", "♪", "♪"}, TextCase{"chinese", " 你 好 世界 ", "你好世界"},
                      TextCase{"english", "hello world", "hello world"},
                      TextCase{"cjkBesideLatin", "東京 tower", "東京 tower"},
                      TextCase{"kanaWithIdeographicSpace", "これは\u3000テスト です", "これはテストです"},
                      TextCase{"empty", "", ""}, TextCase{"whiteSpaceOnly", " \n ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
