// The recogniser engine in this process with the real runtime and Silero detector and a decoder
// that only counts: the bookkeeping that the segment times of the worker tests rest on.

#include "segment_text.h"
#include "sherpa_runtime.h"
#include "support/test_paths.h"
#include "whisper_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CountingDecoder final : public SegmentDecoder {
 public:
  QString decode(const std::vector<float>&) override { return QStringLiteral("text"); }
};

class WhisperEngineBookkeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = SherpaRuntime::load(SherpaRuntime::libraryPathIn(test_support::buildDir() + QStringLiteral("/data")));
    paths_.vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
  }

  std::unique_ptr<WhisperEngine> makeEngine(const QString& language) {
    auto factory = [this](const SherpaRuntime&, const LiveSttPaths&, const QString& lang) -> std::unique_ptr<SegmentDecoder> {
      builds_.push_back(lang);
      if (lang == QLatin1String("xx")) throw std::runtime_error("no model for xx");
      return std::make_unique<CountingDecoder>();
    };
    return std::make_unique<WhisperEngine>(*runtime_, paths_, language, factory,
                                           [this](const LiveSttResult& result) { results_.push_back(result); });
  }

  std::unique_ptr<SherpaRuntime> runtime_;
  LiveSttPaths paths_;
  std::vector<QString> builds_;
  std::vector<LiveSttResult> results_;
};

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
  EXPECT_EQ(engine->pendingSampleCount(), 226);

  engine->feed(QByteArray(1000, '\0'), 40000);  // a gap: pending samples dropped, base at the chunk
  EXPECT_EQ(engine->baseSampleIndex(), 20000);
  EXPECT_EQ(engine->pendingSampleCount(), 500);
  EXPECT_EQ(engine->expectedNextByteOffset(), 41000);
  EXPECT_TRUE(results_.empty());
}

TEST_F(WhisperEngineBookkeeping, LanguageSwitchRebuildsOnlyWhenNeededAndRetriesAfterAFailure) {
  auto engine = makeEngine(QStringLiteral("en"));
  engine->setLanguage(QStringLiteral("en"));
  EXPECT_EQ(builds_, (std::vector<QString>{QStringLiteral("en")}));
  EXPECT_THROW(engine->setLanguage(QStringLiteral("xx")), LanguageSwitchError);
  EXPECT_EQ(engine->language(), QStringLiteral("xx"));
  EXPECT_THROW(engine->setLanguage(QStringLiteral("xx")), LanguageSwitchError);
  engine->setLanguage(QStringLiteral("de"));
  EXPECT_EQ(builds_, (std::vector<QString>{QStringLiteral("en"), QStringLiteral("xx"), QStringLiteral("xx"),
                                           QStringLiteral("de")}));
}

TEST_F(WhisperEngineBookkeeping, OperationsAfterCloseFailWithoutTouchingFreedObjects) {
  auto engine = makeEngine(QStringLiteral("en"));
  engine->close();
  EXPECT_THROW(engine->feed(QByteArray(1024, '\0'), 0), std::runtime_error);
  EXPECT_THROW(engine->flush(), std::runtime_error);
  EXPECT_THROW(engine->setLanguage(QStringLiteral("de")), std::runtime_error);
  engine->close();
}

// ---- the text of a segment ----

struct TextCase {
  const char* name;
  const char* decoded;
  const char* expected;  // empty: the segment yields no text
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class SegmentText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SegmentText, DropsNonSpeechAndSpacesBetweenCjk) {
  EXPECT_EQ(segmentText(QString::fromUtf8(GetParam().decoded)), QString::fromUtf8(GetParam().expected));
}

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
