#pragma once

// The speech service of this run, built on first read. The engine and the download addresses of the
// on-device models are read from the preference store at each initialize().

#include "core/rx/rx.h"
#include "services/speech/speech_service.h"

#include <memory>

class PreferenceStore;

class LiveSttSettlingGate;

// The providers of the application's engines: the on-device provider with the model addresses stored at
// each build (its models wait for `settled`, the start-up's settling of the model root, when given), and
// the cloud provider against the stored Whisper server.
SttProviders applicationSttProviders(std::shared_ptr<PreferenceStore> store,
                                     std::shared_ptr<LiveSttSettlingGate> settled = {});

std::shared_ptr<SpeechService> createSpeechService(rx::Ref& ref);

extern const rx::Provider<std::shared_ptr<SpeechService>> speechServiceProvider;
