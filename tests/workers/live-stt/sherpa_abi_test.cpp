// Our declarations of the sherpa-onnx C structs against the real 2.0.3 library, without any model:
// with debug output on, the library prints the configuration it parsed from our structs before it
// checks the model files, so every field we set must show up there with its value.

#include "recognizer_settings.h"
#include "sherpa_runtime.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// Built from the data folder of the build directory, so the tests need the real library in place
// there before they run.
QString runtimeLibrary() { return SherpaRuntime::libraryPathIn(test_support::buildDir() + QStringLiteral("/data")); }

// What the library writes to stderr while `call` runs.
QString captureStderr(const std::function<void()>& call) {
  // If the temporary file can't be opened, `call` never runs and the result is empty, so the
  // callers' searches for printed fragments fail instead of passing unnoticed.
  QTemporaryFile file;
  if (!file.open()) return {};
  // Text buffered before the switch must reach the real stderr first, or it would end up in the
  // captured output.
  std::fflush(stderr);
  // The redirect works on descriptor 2 rather than on a stream object, so it also catches what the
  // library writes through its own streams. The duplicate keeps the original target for the way
  // back.
  const int saved = ::dup(2);
  ::dup2(file.handle(), 2);
  call();
  // Flushed while descriptor 2 still points at the file; after the restore, buffered text would go
  // to the real stderr and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The duplicated descriptor shares its file offset with `file`, so after the writes the position
  // is at the end and reading would find nothing.
  file.seek(0);
  return QString::fromUtf8(file.readAll());
}

class SherpaAbi : public ::testing::Test {
 protected:
  void SetUp() override { runtime_ = SherpaRuntime::load(runtimeLibrary()); }
  std::unique_ptr<SherpaRuntime> runtime_;
};

struct RecognizerCase {
  // Doubles as the suffix of the generated test name, where GoogleTest accepts only letters,
  // digits and underscores.
  const char* name;
  LiveSttEngine engine;
  const char* language;
  std::vector<const char*> printed;  // fragments of the printed configuration
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failure messages
// instead of the raw bytes of the case.
void PrintTo(const RecognizerCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to the plain fixture, so the TEST_P here and the TEST_F
// tests below share one SetUp.
class SherpaRecognizerAbi : public SherpaAbi, public ::testing::WithParamInterface<RecognizerCase> {};

TEST_P(SherpaRecognizerAbi, PrintsEveryFieldWeSetAndRefusesMissingModels) {
  const RecognizerCase& c = GetParam();
  const LiveSttPaths paths = LiveSttPaths::inFolder(c.engine, QStringLiteral("/nonexistent/models"));
  // Three threads differs from the 2 and 4 that recognizerThreadCount is expected to give, so
  // num_threads=3 in the output shows that this argument reached the struct.
  RecognizerSettings settings(paths, QString::fromUtf8(c.language), 3);
  // Has to be set before the recogniser is created, as the configuration is printed during
  // creation.
  settings.config().model_config.debug = 1;

  const SherpaOnnxOfflineRecognizer* recognizer = nullptr;
  const QString printed = captureStderr([&] { recognizer = runtime_->createOfflineRecognizer(&settings.config()); });
  EXPECT_EQ(recognizer, nullptr);
  // EXPECT_EQ doesn't stop the test, so a recogniser that was created after all is still released
  // here.
  if (recognizer != nullptr) runtime_->destroyOfflineRecognizer(recognizer);

  // Fragments common to both engines. The comma in "scale=1," rules out values such as 1.5, and
  // the tokens path stops at the folder because the file name differs by engine.
  std::vector<const char*> expected = {
      "sampling_rate=16000", "feature_dim=80", "decoding_method=\"greedy_search\"", "max_active_paths=4",
      "hotwords_score=1.5", "num_threads=3", "provider=\"cpu\"", "hotwords_file=\"\"", "blank_penalty=0",
      "scale=1,", "tokens=\"/nonexistent/models/"};
  expected.insert(expected.end(), c.printed.begin(), c.printed.end());
  for (const char* fragment : expected) {
    EXPECT_TRUE(printed.contains(QString::fromUtf8(fragment))) << fragment << "\nin: " << printed.toStdString();
  }
}

// Each case also expects the other engine's block with empty paths, so a path written into the
// wrong nested struct is noticed.
INSTANTIATE_TEST_SUITE_P(
    Engines, SherpaRecognizerAbi,
    ::testing::Values(
        RecognizerCase{"senseVoice",
                       LiveSttEngine::senseVoice,
                       "ja",
                       {"sense_voice=OfflineSenseVoiceModelConfig(model=\"/nonexistent/models/model.int8.onnx\", "
                        "language=\"ja\", use_itn=True)",
                        "tokens=\"/nonexistent/models/tokens.txt\"",
                        "whisper=OfflineWhisperModelConfig(encoder=\"\", decoder=\"\""}},
        RecognizerCase{"whisperBase",
                       LiveSttEngine::whisperBase,
                       "de",
                       {"whisper=OfflineWhisperModelConfig(encoder=\"/nonexistent/models/base-encoder.int8.onnx\", "
                        "decoder=\"/nonexistent/models/base-decoder.int8.onnx\", language=\"de\", task=\"transcribe\", "
                        "tail_paddings=-1, enable_token_timestamps=False, enable_segment_timestamps=False",
                        "tokens=\"/nonexistent/models/base-tokens.txt\"",
                        "sense_voice=OfflineSenseVoiceModelConfig(model=\"\", language=\"\", use_itn=False)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the model path and debug are given here; the other expected values come from
// DetectorSettings itself, so changing its defaults means changing these strings.
TEST_F(SherpaAbi, DetectorSettingsArePrintedAndAMissingModelIsRefused) {
  DetectorSettings settings(QStringLiteral("/nonexistent/silero_vad.onnx"));
  settings.config().debug = 1;
  const SherpaOnnxVoiceActivityDetector* detector = nullptr;
  const QString printed = captureStderr(
      [&] { detector = runtime_->createVoiceActivityDetector(&settings.config(), DetectorSettings::kBufferSeconds); });
  EXPECT_EQ(detector, nullptr);
  if (detector != nullptr) runtime_->destroyVoiceActivityDetector(detector);
  EXPECT_TRUE(printed.contains(QStringLiteral(
      "silero_vad=SileroVadModelConfig(model=\"/nonexistent/silero_vad.onnx\", threshold=0.5, "
      "min_silence_duration=0.5, min_speech_duration=0.25, max_speech_duration=20, window_size=512")))
      << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("sample_rate=16000, num_threads=1, provider=\"cpu\", debug=True")))
      << printed.toStdString();
}

TEST(SherpaRuntimeLoading, ChecksTheLibrary) {
  EXPECT_EQ(SherpaRuntime::load(runtimeLibrary())->version(), QStringLiteral("2.0.3"));
  // A failed load is reported by an exception, not by a null pointer.
  EXPECT_THROW(SherpaRuntime::load(QStringLiteral("/nonexistent/libsherpa-onnx-c-api.so")), std::runtime_error);
  // A loadable library that is not sherpa-onnx lacks the version entry.
  EXPECT_THROW(SherpaRuntime::load(test_support::buildDir() + QStringLiteral("/data/assets/sherpa-onnx/libonnxruntime.so")),
               std::runtime_error);
}

TEST(RecognizerThreads, TwoBelowEightLogicalProcessorsElseFour) {
  // 7 and 8 lie on either side of the step; 1 and 64 show that the count neither drops below 2 nor
  // grows past 4.
  EXPECT_EQ(recognizerThreadCount(1), 2);
  EXPECT_EQ(recognizerThreadCount(7), 2);
  EXPECT_EQ(recognizerThreadCount(8), 4);
  EXPECT_EQ(recognizerThreadCount(64), 4);
}

}  // namespace

TEST_F(SherpaAbi, SpeakerExtractorSettingsArePrintedAndAMissingModelIsRefused) {
  // Filled by hand, without a settings class. The braces zero every field that isn't set below, so
  // the library never reads an indeterminate value.
  SherpaOnnxSpeakerEmbeddingExtractorConfig config{};
  config.model = "/nonexistent/campplus.onnx";
  config.num_threads = 3;
  config.debug = 1;
  config.provider = "cpu";
  const SherpaOnnxSpeakerEmbeddingExtractor* extractor = nullptr;
  const QString printed = captureStderr([&] { extractor = runtime_->createSpeakerEmbeddingExtractor(&config); });
  EXPECT_EQ(extractor, nullptr);
  if (extractor != nullptr) runtime_->destroySpeakerEmbeddingExtractor(extractor);
  EXPECT_TRUE(printed.contains(QStringLiteral(
      "SpeakerEmbeddingExtractorConfig(model=\"/nonexistent/campplus.onnx\", num_threads=3, debug=True, "
      "provider=\"cpu\")")))
      << printed.toStdString();
}
