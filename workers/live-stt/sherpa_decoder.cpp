#include "sherpa_decoder.h"

#include "model_refused_error.h"
#include "recognizer_settings.h"

#include <QThread>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// Frees an offline stream and a result string however the decoding ends.
struct StreamGuard {
  const SherpaRuntime& runtime;
  const SherpaOnnxOfflineStream* stream = nullptr;
  const char* json = nullptr;
  ~StreamGuard() {
    if (json != nullptr) runtime.destroyOfflineStreamResultJson(json);
    if (stream != nullptr) runtime.destroyOfflineStream(stream);
  }
};

// sherpa-onnx 2.0.3 stops a Whisper decode after 6 tokens per second of audio and keeps what it has, which
// cut ordinary speech short ("the lecture starts at nine o'clock today" came back as 20 tokens ending
// "at October May"). Whisper itself allows 448 tokens in a 30 s window, about 15 per second; the limit
// is raised to that, which still ends a decode that repeats itself without end.
constexpr const char* kWhisperMaxTokensPerSecond = "15";

}  // namespace

SherpaDecoder::SherpaDecoder(const SherpaRuntime& runtime, const LiveSttPaths& paths, const QString& language)
    : runtime_(runtime), whisper_(paths.engine == LiveSttEngine::whisperBase) {
  RecognizerSettings settings(paths, language, recognizerThreadCount(QThread::idealThreadCount()));
  recognizer_ = runtime_.createOfflineRecognizer(&settings.config());
  if (recognizer_ == nullptr) {
    throw ModelRefusedError("sherpa-onnx refused the recogniser configuration (model files or language " +
                             language.toStdString() + ")");
  }
}

SherpaDecoder::~SherpaDecoder() {
  if (recognizer_ != nullptr) {
    runtime_.destroyOfflineRecognizer(recognizer_);
    recognizer_ = nullptr;
  }
}

QString SherpaDecoder::decode(const std::vector<float>& samples) {
  StreamGuard guard{runtime_};
  guard.stream = runtime_.createOfflineStream(recognizer_);
  if (guard.stream == nullptr) throw std::runtime_error("sherpa-onnx could not create an offline stream");
  if (whisper_) runtime_.offlineStreamSetOption(guard.stream, "max_tokens_per_second", kWhisperMaxTokensPerSecond);
  runtime_.acceptWaveformOffline(guard.stream, 16000, samples.data(), static_cast<int32_t>(samples.size()));
  runtime_.decodeOfflineStream(recognizer_, guard.stream);
  guard.json = runtime_.getOfflineStreamResultAsJson(guard.stream);
  if (guard.json == nullptr) throw std::runtime_error("sherpa-onnx gave no result");
  const auto result = nlohmann::json::parse(guard.json, nullptr, /*allow_exceptions=*/false);
  if (!result.is_object() || !result.contains("text") || !result["text"].is_string()) {
    throw std::runtime_error("sherpa-onnx gave a result without text");
  }
  return QString::fromStdString(result["text"].get<std::string>());
}

std::unique_ptr<SegmentDecoder> SherpaDecoder::create(const SherpaRuntime& runtime, const LiveSttPaths& paths,
                                                      const QString& language) {
  return std::make_unique<SherpaDecoder>(runtime, paths, language);
}
