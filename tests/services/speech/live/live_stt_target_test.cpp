// The model set and recogniser language chosen for a speech language, and the files of each set.

#include "services/speech/live/live_stt_target.h"
#include "live_stt/live_stt_paths.h"

#include <gtest/gtest.h>

namespace {

// Checks how a speech code becomes a recogniser target, and which file paths belong to each
// engine. Each TargetCase row carries a speech code and the expected outcome; the parameterised
// test passes the code to LiveSttTarget::forLanguage and compares the three resulting fields. Two
// plain tests then pin the engine enum's numbers and text forms and the paths that
// LiveSttPaths::inFolder builds. The tests share no state, so their order does not matter.
struct TargetCase {
  const char* name;
  const char* speechCode;
  LiveSttEngine engine;
  const char* language;
  bool needsTraditional;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name for a
// parameter instead of its raw contents.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class LiveSttTargetForLanguage : public ::testing::TestWithParam<TargetCase> {};

TEST_P(LiveSttTargetForLanguage, PicksTheSetAndLanguage) {
  const TargetCase& c = GetParam();
  const LiveSttTarget target = LiveSttTarget::forLanguage(QString::fromUtf8(c.speechCode));
  EXPECT_EQ(target.engine, c.engine);
  EXPECT_EQ(target.language, QString::fromUtf8(c.language));
  EXPECT_EQ(target.needsTraditional, c.needsTraditional);
}

// The rows cover spelling as well as language: "ZH-tw" must give the same target as "zh-TW",
// "EN_us" is split at the underscore, and " de " loses its blanks. Among the Chinese codes, region
// TW alone sets needsTraditional; plain "zh" and "zh-CN" leave it false.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveSttTargetForLanguage,
    ::testing::Values(TargetCase{"zhTW", "zh-TW", LiveSttEngine::senseVoice, "zh", true},
                      TargetCase{"zhTWAnyCase", "ZH-tw", LiveSttEngine::senseVoice, "zh", true},
                      TargetCase{"zhCN", "zh-CN", LiveSttEngine::senseVoice, "zh", false},
                      TargetCase{"zh", "zh", LiveSttEngine::senseVoice, "zh", false},
                      TargetCase{"jaJP", "ja-JP", LiveSttEngine::senseVoice, "ja", false},
                      TargetCase{"ko", "ko", LiveSttEngine::senseVoice, "ko", false},
                      TargetCase{"enUS", "en-US", LiveSttEngine::whisperBase, "en", false},
                      TargetCase{"enUnderscore", "EN_us", LiveSttEngine::whisperBase, "en", false},
                      TargetCase{"ptBR", "pt-BR", LiveSttEngine::whisperBase, "pt", false},
                      TargetCase{"deWithBlanks", " de ", LiveSttEngine::whisperBase, "de", false},
                      TargetCase{"auto", "auto", LiveSttEngine::whisperBase, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the numeric values too, so reordering the enumerators fails here even though code using
// their names would still compile.
TEST(LiveSttEngineNames, IndexAndTextForm) {
  EXPECT_EQ(static_cast<int>(LiveSttEngine::senseVoice), 0);
  EXPECT_EQ(static_cast<int>(LiveSttEngine::whisperBase), 1);
  EXPECT_EQ(toString(LiveSttEngine::senseVoice), QStringLiteral("LiveSttEngine.senseVoice"));
  EXPECT_EQ(toString(LiveSttEngine::whisperBase), QStringLiteral("LiveSttEngine.whisperBase"));
}

TEST(LiveSttPathsOfASet, NameTheSetsFilesInItsFolder) {
  const LiveSttPaths whisper = LiveSttPaths::inFolder(LiveSttEngine::whisperBase, QStringLiteral("/m/live_whisper_base"));
  EXPECT_EQ(whisper.tokens, QStringLiteral("/m/live_whisper_base/base-tokens.txt"));
  EXPECT_EQ(whisper.vad, QStringLiteral("/m/live_whisper_base/silero_vad.onnx"));
  EXPECT_EQ(whisper.whisperEncoder, QStringLiteral("/m/live_whisper_base/base-encoder.int8.onnx"));
  EXPECT_EQ(whisper.whisperDecoder, QStringLiteral("/m/live_whisper_base/base-decoder.int8.onnx"));
  EXPECT_TRUE(whisper.senseVoiceModel.isEmpty());

  // The tokens file is named differently in each set ("tokens.txt" here, "base-tokens.txt" for
  // Whisper), while the detector keeps one name. Paths of the other engine stay empty.
  const LiveSttPaths sense = LiveSttPaths::inFolder(LiveSttEngine::senseVoice, QStringLiteral("/m/live_sensevoice"));
  EXPECT_EQ(sense.tokens, QStringLiteral("/m/live_sensevoice/tokens.txt"));
  EXPECT_EQ(sense.vad, QStringLiteral("/m/live_sensevoice/silero_vad.onnx"));
  EXPECT_EQ(sense.senseVoiceModel, QStringLiteral("/m/live_sensevoice/model.int8.onnx"));
  EXPECT_TRUE(sense.whisperEncoder.isEmpty());
  EXPECT_TRUE(sense.whisperDecoder.isEmpty());
}

}  // namespace
