#pragma once

#include "services/speech/speakers/sherpa_speaker_embedding.h"
#include "services/speech/speakers/spectral_speaker_embedding.h"

#include <memory>

// The speaker embedding that speaker separation uses: the CAM++ engine when its model can be loaded,
// else the spectral engine. The choice is made by the first ensureReady() after it was forgotten and
// stays until forgetEngine(). Calls come from the UI thread.
class CompositeSpeakerEmbedding final : public SpeakerEmbeddingEngine {
 public:
  CompositeSpeakerEmbedding(std::shared_ptr<SherpaSpeakerEmbedding> camPlusPlus,
                            std::shared_ptr<SpectralSpeakerEmbedding> spectral);

  // Chooses an engine when none is in use (CAM++ when it is ready, else the spectral one); always true.
  QCoro::Task<bool> ensureReady();

  // The result of the engine in use. Without one, starts ensureReady() without waiting and gives none.
  QCoro::Task<std::optional<std::vector<double>>> extract(std::vector<float> samples) override;

  // The threshold of the engine in use; the spectral engine's before a choice.
  double matchThreshold() const override;

  // Forgets the engine in use, so the next ensureReady() chooses again.
  void forgetEngine();

  struct State;

 private:
  std::shared_ptr<State> state_;
};
