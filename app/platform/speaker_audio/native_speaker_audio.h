#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// The platform's source of speaker audio: 16 kHz mono float samples of the running recording or of a
// recording file between two positions. A platform without such a source fails every call; callers
// then keep their fallbacks.
class NativeSpeakerAudio {
 public:
  virtual ~NativeSpeakerAudio() = default;

  // The samples of the running recording between the two positions; none on any failure.
  virtual QCoro::Task<std::optional<std::vector<float>>> liveSlice(qint64 startMs, qint64 endMs) = 0;
  // The samples of the file between the two positions; none on any failure.
  virtual QCoro::Task<std::optional<std::vector<float>>> fileSlice(QString path, qint64 startMs, qint64 endMs) = 0;
  // Forgets the live audio. Fails where the platform has no source.
  virtual QCoro::Task<void> resetLive() = 0;
};
