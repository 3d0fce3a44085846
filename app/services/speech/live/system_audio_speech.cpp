/*
 * Answers at once without touching audio: support and start give false, stop does nothing, and
 * events() wraps the shared channel's signal.
 */
#include "services/speech/live/system_audio_speech.h"

#include "services/speech/live/system_audio_channel.h"

QCoro::Task<bool> SystemAudioSpeech::isSupported() { co_return false; }

QCoro::Task<bool> SystemAudioSpeech::start(QString) { co_return false; }

QCoro::Task<void> SystemAudioSpeech::stop() { co_return; }

SignalStream<QVariantMap> SystemAudioSpeech::events() {
  return SignalStream<QVariantMap>(&SystemAudioChannel::instance(), &SystemAudioChannel::event);
}
