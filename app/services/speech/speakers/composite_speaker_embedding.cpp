/*
 * Forwards speaker embedding to one of two engines and remembers which one was picked. The choice,
 * made by chooseEngine(), lives in a shared State that each running coroutine also holds, so a
 * call can finish after the object is gone.
 */
#include "services/speech/speakers/composite_speaker_embedding.h"

struct CompositeSpeakerEmbedding::State {
  std::shared_ptr<SherpaSpeakerEmbedding> camPlusPlus;
  std::shared_ptr<SpectralSpeakerEmbedding> spectral;
  // Points into one of the two engines above and owns nothing; null means no choice has been made.
  const SpeakerEmbeddingEngine* inUse = nullptr;
};

namespace {

QCoro::Task<bool> chooseEngine(std::shared_ptr<CompositeSpeakerEmbedding::State> state) {
  // An existing choice is not checked again, even if that engine has stopped working since; only
  // forgetEngine() reopens it.
  if (state->inUse != nullptr) co_return true;
  const bool camReady = co_await state->camPlusPlus->ensureReady();
  // A choice made meanwhile by another call stays.
  if (state->inUse == nullptr) {
    state->inUse = camReady ? static_cast<const SpeakerEmbeddingEngine*>(state->camPlusPlus.get())
                            : static_cast<const SpeakerEmbeddingEngine*>(state->spectral.get());
  }
  co_return true;
}

}  // namespace

CompositeSpeakerEmbedding::CompositeSpeakerEmbedding(std::shared_ptr<SherpaSpeakerEmbedding> camPlusPlus,
                                                     std::shared_ptr<SpectralSpeakerEmbedding> spectral)
    : state_(std::make_shared<State>()) {
  state_->camPlusPlus = std::move(camPlusPlus);
  state_->spectral = std::move(spectral);
}

QCoro::Task<bool> CompositeSpeakerEmbedding::ensureReady() { return chooseEngine(state_); }

QCoro::Task<std::optional<std::vector<double>>> CompositeSpeakerEmbedding::extract(std::vector<float> samples) {
  // This copy keeps the State and its engines alive while the call is suspended.
  const std::shared_ptr<State> state = state_;
  if (state->inUse == nullptr) {
    // The choice runs on by itself after this call, which gives no embedding.
    QCoro::Task<bool> choosing = chooseEngine(state);
    co_return std::nullopt;
  }
  if (state->inUse == state->camPlusPlus.get()) co_return co_await state->camPlusPlus->extract(std::move(samples));
  co_return co_await state->spectral->extract(std::move(samples));
}

double CompositeSpeakerEmbedding::matchThreshold() const {
  return state_->inUse != nullptr ? state_->inUse->matchThreshold() : SpectralSpeakerEmbedding::kMatchThreshold;
}

void CompositeSpeakerEmbedding::forgetEngine() { state_->inUse = nullptr; }
