/*
 * Answers each slice request with none and fails a reset.
 */
#include "platform/speaker_audio/unavailable_speaker_audio.h"

QCoro::Task<std::optional<std::vector<float>>> UnavailableSpeakerAudio::liveSlice(qint64, qint64) {
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::vector<float>>> UnavailableSpeakerAudio::fileSlice(QString, qint64, qint64) {
  co_return std::nullopt;
}

QCoro::Task<void> UnavailableSpeakerAudio::resetLive() {
  throw SpeakerAudioUnavailableError();
  // Makes this a coroutine, so the exception reaches the caller through the awaited task.
  co_return;
}
