#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What turns samples into an embedding inside the worker: the sherpa-onnx extractor in the shipped
// worker, a scripted one in the test build.
class SpeakerExtractor {
 public:
  virtual ~SpeakerExtractor() = default;
  virtual qint32 dimension() const = 0;
  // The embedding of 16 kHz mono samples, or none when the extractor is not ready for them.
  virtual std::optional<std::vector<float>> embed(const std::vector<float>& samples) = 0;
};

// Makes the extractor for a model file; throws std::exception with the reason when it cannot.
using SpeakerExtractorFactory = std::function<std::unique_ptr<SpeakerExtractor>(const QString& model)>;

// The sherpa-onnx extractor (1 thread, the "cpu" provider, no debug output), with the library loaded
// from `runtimeLibrary` when the extractor is made.
SpeakerExtractorFactory sherpaSpeakerExtractors(const QString& runtimeLibrary);

// The worker's speaker-embedding mode: reads framed messages of live_stt/speaker_embedding_protocol.h
// from stdin and answers on stdout, one at a time in arrival order.
//
// The first message must be Start. The worker makes the extractor for the model and answers Ready, or
// Failed and ends. Every Embed is answered with one Embedding: none for fewer than 6,400 samples (the
// extractor is not asked then), else what the extractor gives. Close, or the end of stdin, frees the
// extractor and ends the worker.
//
// A model the library accepts but cannot run may crash the process; that is why this runs in a child
// process. Returns the exit code: 0 after Close or the end of stdin, 1 after a failed start, 2 after a
// broken message stream.
int runSpeakerEmbeddingWorker(const SpeakerExtractorFactory& extractors);
