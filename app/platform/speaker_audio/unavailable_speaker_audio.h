#pragma once

#include "core/app_error.h"
#include "platform/speaker_audio/native_speaker_audio.h"

// This platform delivers no speaker audio source. The text is for the log only.
class SpeakerAudioUnavailableError : public AppError {
 public:
  SpeakerAudioUnavailableError() : AppError(QStringLiteral("no speaker audio source on this platform")) {}
};

// The speaker audio of this platform: there is no native source, so every slice is none and resetLive()
// fails with SpeakerAudioUnavailableError.
class UnavailableSpeakerAudio final : public NativeSpeakerAudio {
 public:
  QCoro::Task<std::optional<std::vector<float>>> liveSlice(qint64 startMs, qint64 endMs) override;
  QCoro::Task<std::optional<std::vector<float>>> fileSlice(QString path, qint64 startMs, qint64 endMs) override;
  QCoro::Task<void> resetLive() override;
};
