/*
 * Chooses between two factories by engine and runs the chosen one at each create().
 */
#include "services/speech/stt_providers.h"

#include "services/speech/live/live_stt_speech_provider.h"

#include <stdexcept>

SttProviders::SttProviders() : SttProviders(OnDeviceFactory()) {}

SttProviders::SttProviders(OnDeviceFactory onDevice, CloudFactory cloud)
    : onDevice_(std::move(onDevice)), cloud_(std::move(cloud)) {
  // Filled in here so that create() can call onDevice_ untested; an empty cloud_ stays empty and
  // is tested there.
  if (!onDevice_) onDevice_ = [] { return LiveSttSpeechProvider::create(); };
}

std::shared_ptr<SpeechProvider> SttProviders::create(SttEngine engine) const {
  if (engine == SttEngine::whisperCloud) {
    if (!cloud_) throw std::logic_error("no cloud speech provider is available in this build");
    return cloud_();
  }
  return onDevice_();
}
