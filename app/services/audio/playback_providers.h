#pragma once

// Playback and read-aloud of this run, built on first read. Disposal stops a range play and releases
// the player, and stops the speech engine.

#include "core/rx/rx.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/summary_tts_service.h"

#include <memory>

// The playback service over a new player of the back end (libmpv).
std::shared_ptr<AudioPlaybackService> createAudioPlaybackService(rx::Ref& ref);
// The read-aloud service over Qt's text-to-speech engine.
std::shared_ptr<SummaryTtsService> createSummaryTtsService(rx::Ref& ref);

// Makes the short-lived players that probe a file's duration; a new silent player of the back end each
// time (no sound output: a probe never waits for the sound server).
AudioPlaybackService::PlayerFactory createAudioPlayerFactory();

extern const rx::Provider<AudioPlaybackService::PlayerFactory> audioPlayerFactoryProvider;

extern const rx::Provider<std::shared_ptr<AudioPlaybackService>> audioPlaybackServiceProvider;

extern const rx::Provider<std::shared_ptr<SummaryTtsService>> summaryTtsServiceProvider;
