#pragma once

#include <QtGlobal>

#include <vector>

// The most recent samples of a recording in a ring of fixed capacity, addressed by their index in the
// recording. The recogniser engine keeps one so that a speech segment can be handed over with some of
// the audio before and after it.
class SampleHistory {
 public:
  explicit SampleHistory(qsizetype capacity);

  // Forgets every sample; the next one appended has index `index`.
  void restartAt(qint64 index);
  // Appends samples that continue the recording at end(); the oldest fall out when the ring is full.
  void append(const float* samples, qsizetype count);

  // The index of the oldest sample kept and one past the newest.
  qint64 begin() const { return end_ - size_; }
  qint64 end() const { return end_; }

  // Appends the samples [from, to) to `out`; the part outside [begin(), end()) is left out.
  void copyTo(qint64 from, qint64 to, std::vector<float>& out) const;

 private:
  std::vector<float> ring_;
  qint64 end_ = 0;
  qsizetype size_ = 0;
};

// Which part of the recording goes to the recogniser for one speech segment, as sample indices.
struct SegmentCut {
  qint64 from = 0;       // the first sample handed over (pre-roll included)
  qint64 speechFrom = 0;  // the first sample of the segment's own speech handed over
  qint64 to = 0;         // one past the last sample handed over (tail included)
  bool empty() const { return speechFrom >= to; }
};

// The cut for the segment [start, end): up to `preRoll` samples before it and `tail` after it, taken
// from what the history holds ([historyBegin, historyEnd)), never reaching back before `decodedUpTo`,
// the end of what the previous segment handed over, so no audio is decoded twice. A segment that begins
// before `decodedUpTo` loses its head to the previous one; one that lies wholly before it is empty.
SegmentCut cutSegment(qint64 start, qint64 end, qint64 decodedUpTo, qint64 historyBegin, qint64 historyEnd,
                      qint64 preRoll, qint64 tail);
