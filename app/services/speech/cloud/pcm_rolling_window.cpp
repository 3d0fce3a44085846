#include "services/speech/cloud/pcm_rolling_window.h"

#include <algorithm>

RollingPcmSlice PcmRollingWindow::slice(qint64 from, qint64 to) const {
  // The buffer holds the newest bytes of the recording; it begins at this absolute position.
  const qint64 bufferStart = totalBytes_ - buffer_.size();
  return {buffer_.mid(from - bufferStart, to - from), from * 1000 / 32'000, to * 1000 / 32'000};
}

QList<RollingPcmSlice> PcmRollingWindow::add(const QByteArray& bytes) {
  QList<RollingPcmSlice> slices;
  if (bytes.isEmpty()) return slices;
  buffer_.append(bytes);
  totalBytes_ += bytes.size();
  if (nextEmitAt_ == 0) nextEmitAt_ = kStepBytes;
  while (totalBytes_ >= nextEmitAt_) {
    const qint64 start = nextEmitAt_ <= kWindowBytes ? 0 : nextEmitAt_ - kWindowBytes;
    slices.append(slice(start, nextEmitAt_));
    lastEmittedAt_ = nextEmitAt_;
    nextEmitAt_ += kStepBytes;
  }
  // Every later window starts after the oldest byte kept here.
  if (buffer_.size() > kWindowBytes) buffer_.remove(0, buffer_.size() - kWindowBytes);
  return slices;
}

std::optional<RollingPcmSlice> PcmRollingWindow::consumeRemainder() {
  if (lastEmittedAt_ >= totalBytes_) return std::nullopt;
  // The remainder is under one second and the buffer keeps ten, so it is still there.
  RollingPcmSlice rest = slice(lastEmittedAt_, totalBytes_);
  lastEmittedAt_ = totalBytes_;
  return rest;
}
