#pragma once

#include "services/speech/cloud/cloud_speech_provider.h"
#include "services/speech/speech_provider.h"
#include "services/speech/stt_engine.h"

#include <functional>
#include <memory>

// Builds the speech provider of an engine: the cloud provider for whisperCloud, the on-device provider
// for every other engine.
class SttProviders {
 public:
  using OnDeviceFactory = std::function<std::shared_ptr<SpeechProvider>()>;
  using CloudFactory = std::function<std::shared_ptr<CloudSpeechProvider>()>;

  // `onDevice` defaults to a new LiveSttSpeechProvider with its defaults. Without `cloud`, whisperCloud
  // cannot be built (the engine setting of this platform never names it).
  SttProviders();
  explicit SttProviders(OnDeviceFactory onDevice, CloudFactory cloud = {});

  // A new provider; fails with std::logic_error for whisperCloud when no cloud factory is given.
  std::shared_ptr<SpeechProvider> create(SttEngine engine) const;

 private:
  OnDeviceFactory onDevice_;
  CloudFactory cloud_;
};
