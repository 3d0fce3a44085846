#pragma once

#include "services/speech/cloud/http_whisper_segment.h"

#include <QList>
#include <QString>

// What one answer of the cloud live engine adds: newly committed text (empty when none), the current
// tail that may still change, and the audio position up to which text is committed.
struct LiveStabilizeResult {
  QString committed;
  QString partial;
  qint64 committedUntilMs = 0;

  friend bool operator==(const LiveStabilizeResult&, const LiveStabilizeResult&) = default;
};

// Turns the answers for overlapping audio windows into text that is committed once and never repeated,
// and a partial tail. Segment times of an answer are relative to its window; a window's absolute
// position is its start in the recording.
class LiveTranscriptStabilizer {
 public:
  // Segments ending in the last this-many milliseconds of a window longer than that are its tail.
  static constexpr qint64 kTailMs = 2000;
  // Overlaps shorter than this between committed text and new text are not trusted.
  static constexpr int kMinOverlapChars = 4;

  void reset();

  // One answer: its final mark, text and segments, and the window's duration and start.
  LiveStabilizeResult apply(bool isFinal, const QString& text, const QList<HttpWhisperSegment>& segments,
                            qint64 durationMs, qint64 startMs);

  // Commits whatever of the partial text is new; returns the committed text (empty when nothing).
  QString commitPartial();

  // The part of `t` that the committed text does not already end with.
  QString novel(const QString& t) const;

  qint64 committedUntilMs() const { return committedUntilMs_; }
  const QString& partialText() const { return partialText_; }
  const QString& committedText() const { return committedText_; }

 private:
  QString note(const QString& t);
  QString uncommittedText(const QString& text, const QList<HttpWhisperSegment>& segments, qint64 startMs) const;

  qint64 committedUntilMs_ = 0;
  QString partialText_;
  QString committedText_;
};
