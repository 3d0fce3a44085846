/*
 * Keeps the latest samples of a recording and works out which stretch of them a speech segment
 * needs. The sample with index i lies in slot i % capacity, a rule append and copyTo share, so no
 * separate write position is stored.
 */
#include "segment_audio.h"

#include <algorithm>

// At least one slot, since append and copyTo take remainders by the ring's size.
SampleHistory::SampleHistory(qsizetype capacity) : ring_(static_cast<size_t>(std::max<qsizetype>(capacity, 1))) {}

void SampleHistory::restartAt(qint64 index) {
  end_ = index;
  size_ = 0;
}

void SampleHistory::append(const float* samples, qsizetype count) {
  const auto capacity = static_cast<qsizetype>(ring_.size());
  if (count > capacity) {  // only the newest `capacity` samples can stay
    end_ += count - capacity;
    samples += count - capacity;
    count = capacity;
  }
  qsizetype at = static_cast<qsizetype>(end_ % capacity);
  // With capacity 5, end_ 8 and 4 samples, `at` is 3: two samples go to slots 3 and 4, the other
  // two wrap to slots 0 and 1.
  const qsizetype first = std::min(count, capacity - at);
  std::copy(samples, samples + first, ring_.begin() + at);
  std::copy(samples + first, samples + count, ring_.begin());
  end_ += count;
  size_ = std::min(capacity, size_ + count);
}

void SampleHistory::copyTo(qint64 from, qint64 to, std::vector<float>& out) const {
  from = std::max(from, begin());
  to = std::min(to, end_);
  const auto capacity = static_cast<qint64>(ring_.size());
  for (qint64 i = from; i < to;) {
    const qint64 at = i % capacity;
    const qint64 run = std::min(to - i, capacity - at);
    out.insert(out.end(), ring_.begin() + at, ring_.begin() + at + run);
    i += run;
  }
}

SegmentCut cutSegment(qint64 start, qint64 end, qint64 decodedUpTo, qint64 historyBegin, qint64 historyEnd,
                      qint64 preRoll, qint64 tail) {
  SegmentCut cut;
  cut.speechFrom = std::max(start, decodedUpTo);
  // With start 1000, preRoll 200, decodedUpTo 900 and an older history this gives 900. The outer
  // min keeps `from` at or before speechFrom when the history begins later than that.
  cut.from = std::min(cut.speechFrom, std::max({start - preRoll, decodedUpTo, historyBegin}));
  cut.to = std::max(end, std::min(end + tail, historyEnd));
  if (cut.speechFrom >= end) cut.from = cut.speechFrom = cut.to = end;  // already handed over
  return cut;
}
