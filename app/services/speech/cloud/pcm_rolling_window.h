#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// A cut of the recording's PCM with its place in the recording, in milliseconds from its start.
struct RollingPcmSlice {
  QByteArray bytes;
  qint64 startMs = 0;
  qint64 endMs = 0;

  friend bool operator==(const RollingPcmSlice&, const RollingPcmSlice&) = default;
};

// Cuts a growing recording (app PCM, 32,000 bytes a second) into overlapping windows: after every whole
// second of audio, the last ten seconds (fewer at the start). Only the newest ten seconds are kept.
class PcmRollingWindow {
 public:
  static constexpr qint64 kWindowBytes = 320'000;  // 10 s
  static constexpr qint64 kStepBytes = 32'000;     // 1 s

  // Appends the bytes and gives every window that ends inside them, in order; one call can give several.
  QList<RollingPcmSlice> add(const QByteArray& bytes);

  // The audio after the last window's end (under one second), once; none when there is none.
  std::optional<RollingPcmSlice> consumeRemainder();

  qint64 totalBytes() const { return totalBytes_; }

 private:
  RollingPcmSlice slice(qint64 from, qint64 to) const;

  QByteArray buffer_;
  qint64 totalBytes_ = 0;
  qint64 nextEmitAt_ = 0;
  qint64 lastEmittedAt_ = 0;
};
