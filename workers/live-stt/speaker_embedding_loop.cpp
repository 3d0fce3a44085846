/*
 * Serves speaker embeddings over the framed stdin/stdout channel. The Start message names a model,
 * the factory turns it into an extractor, and the loop then passes the samples of each Embed to
 * that extractor and sends back the result under the same id. Requests are handled one after
 * another on the calling thread, so a long computation delays the messages behind it.
 */
#include "speaker_embedding_loop.h"

#include "live_stt/model_file_trust.h"

#include "live_stt/speaker_embedding_protocol.h"
#include "sherpa_runtime.h"
#include "stdio_channel.h"

#include <stdexcept>

namespace {

using namespace speaker_embedding_protocol;

// sendFrame writes the bytes as they are, so encodeFrame has to deliver the complete frame, length
// header included.
class Channel : public StdioChannel {
 public:
  void send(const FromWorker& message) { sendFrame(encodeFrame(message)); }
};

// The native extractor and the library it came from, freed with this object.
class SherpaExtractor final : public SpeakerExtractor {
 public:
  SherpaExtractor(std::unique_ptr<SherpaRuntime> runtime, const QString& model) : runtime_(std::move(runtime)) {
    // config.model only points into this array, so it has to stay alive until the create call has
    // returned.
    const QByteArray path = model.toUtf8();
    SherpaOnnxSpeakerEmbeddingExtractorConfig config{};
    config.model = path.constData();
    config.num_threads = 1;
    config.debug = 0;
    config.provider = "cpu";
    extractor_ = runtime_->createSpeakerEmbeddingExtractor(&config);
    // Throwing from the constructor skips the destructor, so a null extractor is never passed to
    // the destroy function.
    if (extractor_ == nullptr) {
      throw std::runtime_error("sherpa-onnx: cannot create the speaker-embedding extractor for " +
                               model.toStdString());
    }
  }
  // The destructor body runs before the members are destroyed, so runtime_ still exists for this
  // call.
  ~SherpaExtractor() override { runtime_->destroySpeakerEmbeddingExtractor(extractor_); }
  SherpaExtractor(const SherpaExtractor&) = delete;
  SherpaExtractor& operator=(const SherpaExtractor&) = delete;

  qint32 dimension() const override { return runtime_->speakerEmbeddingExtractorDim(extractor_); }

  // Each call uses a stream of its own, so no audio carries over from one request to the next.
  std::optional<std::vector<float>> embed(const std::vector<float>& samples) override {
    const SherpaOnnxOnlineStream* stream = runtime_->speakerEmbeddingExtractorCreateStream(extractor_);
    if (stream == nullptr) return std::nullopt;
    runtime_->onlineStreamAcceptWaveform(stream, 16000, samples.data(), static_cast<int32_t>(samples.size()));
    // Tells the library that no more audio will follow; this has to come before the readiness
    // check.
    runtime_->onlineStreamInputFinished(stream);
    std::optional<std::vector<float>> result;
    if (runtime_->speakerEmbeddingExtractorIsReady(extractor_, stream) != 0) {
      const int32_t size = runtime_->speakerEmbeddingExtractorDim(extractor_);
      const float* values = runtime_->speakerEmbeddingExtractorComputeEmbedding(extractor_, stream);
      if (values != nullptr) {
        // The values are copied before the library's array is given back on the next line;
        // swapping the two would read freed memory.
        if (size > 0) result.emplace(values, values + size);
        runtime_->speakerEmbeddingExtractorDestroyEmbedding(values);
      }
    }
    runtime_->destroyOnlineStream(stream);
    return result;
  }

 private:
  std::unique_ptr<SherpaRuntime> runtime_;
  const SherpaOnnxSpeakerEmbeddingExtractor* extractor_ = nullptr;
};

}  // namespace

// The path is captured by value, so the factory may outlive the caller's string. Nothing is loaded
// until the factory runs, which puts load errors inside the worker's try block.
SpeakerExtractorFactory sherpaSpeakerExtractors(const QString& runtimeLibrary) {
  return [runtimeLibrary](const QString& model) -> std::unique_ptr<SpeakerExtractor> {
    return std::make_unique<SherpaExtractor>(SherpaRuntime::load(runtimeLibrary), model);
  };
}

int runSpeakerEmbeddingWorker(const SpeakerExtractorFactory& extractors) {
  Channel channel;
  bool tooLarge = false;
  const std::optional<QByteArray> first = channel.readPayload(tooLarge);
  // Input that ends before the first message counts as a failed start (1), whereas the same end
  // inside the loop below is a normal exit (0).
  if (!first) return tooLarge ? 2 : 1;
  const std::optional<ToWorker> start = decodeToWorker(*first);
  if (!start || !std::holds_alternative<Start>(*start)) {
    channel.send(Failed{QStringLiteral("the first message was not Start")});
    return 1;
  }

  // Declared outside the try block because it has to last through the loop, while `held` is
  // released when the block ends.
  std::unique_ptr<SpeakerExtractor> extractor;
  try {
    const Start& begin = std::get<Start>(*start);
    // In a model root other accounts can write: loaded only when it meets the rule, and held open (on
    // Windows with a share mode that lets nobody write or delete it) until it is loaded.
    std::vector<model_trust::ModelFileReader> held;
    if (begin.onlyTrusted) {
      const QString refusal = model_trust::holdTrustedFiles({begin.model}, held);
      if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
    }
    extractor = extractors(begin.model);
  } catch (const std::exception& error) {
    channel.send(Failed{QString::fromLocal8Bit(error.what())});
    return 1;
  }
  channel.send(Ready{extractor->dimension()});

  for (;;) {
    const std::optional<QByteArray> payload = channel.readPayload(tooLarge);
    if (!payload) return tooLarge ? 2 : 0;
    const std::optional<ToWorker> message = decodeToWorker(*payload);
    if (!message) return 2;
    if (std::holds_alternative<Close>(*message)) return 0;
    if (const Embed* embed = std::get_if<Embed>(&*message)) {
      std::optional<std::vector<float>> values;
      // At 16 kHz, 6,400 samples are 0.4 seconds of audio.
      if (embed->samples.size() >= static_cast<size_t>(kMinSamples)) {
        // An exception costs only this one answer: the values stay empty and the loop goes on.
        try {
          values = extractor->embed(embed->samples);
        } catch (const std::exception&) {
          values.reset();
        }
      }
      channel.send(Embedding{embed->id, std::move(values)});
    }
    // A second Start is ignored: the extractor is made once per process.
  }
}
