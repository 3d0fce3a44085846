/*
 * Separates the new text of an answer from what earlier overlapping windows already gave. Two
 * guards do this: segment end times are held against committedUntilMs_, and text that comes
 * without times goes through novel(), which compares it with committedText_. What passes is
 * recorded by note(), the one place that extends committedText_, so text committed by any route
 * counts in later comparisons. The uncommitted tail waits in partialText_ until a later answer
 * replaces it, a final one uses it up or commitPartial() takes it.
 */
#include "services/speech/cloud/live_transcript_stabilizer.h"

#include <algorithm>

namespace {

bool asciiLetterOrDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Joins two pieces of text, with a space only between two ASCII letters or digits (words of languages
// written without spaces stay joined).
QString joinedText(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  if (asciiLetterOrDigit(a.back()) && asciiLetterOrDigit(b.front())) return a + QLatin1Char(' ') + b;
  return a + b;
}

// Appends trimmed text to a buffer by the same rule; blank text is skipped.
void write(QString& buffer, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  buffer = joinedText(buffer, t);
}

}  // namespace

void LiveTranscriptStabilizer::reset() {
  committedUntilMs_ = 0;
  partialText_.clear();
  committedText_.clear();
}

LiveStabilizeResult LiveTranscriptStabilizer::apply(bool isFinal, const QString& text,
                                                    const QList<HttpWhisperSegment>& segments, qint64 durationMs,
                                                    qint64 startMs) {
  if (segments.isEmpty()) {
    if (!isFinal) {
      partialText_ = text.trimmed();
      return {QString(), partialText_, committedUntilMs_};
    }
    const QString partial = partialText_.trimmed();
    // A remembered partial wins over the final answer's own text, which is used only when no
    // partial is waiting.
    const QString committed = note(novel(partial.isEmpty() ? text.trimmed() : partial));
    partialText_.clear();
    committedUntilMs_ = startMs + durationMs;
    return {committed, QString(), committedUntilMs_};
  }
  if (isFinal) {
    const QString committed = note(uncommittedText(text, segments, startMs));
    partialText_.clear();
    // The position moves to the window's end even if nothing was committed, so segments of later
    // windows that end before it are skipped.
    committedUntilMs_ = startMs + durationMs;
    return {committed, QString(), committedUntilMs_};
  }

  const bool hasTail = durationMs > kTailMs;
  QString partial;
  QString commit;
  qint64 until = committedUntilMs_;
  for (const HttpWhisperSegment& segment : segments) {
    const qint64 absoluteEnd = startMs + segment.endMs;
    // In a 10,000 ms window starting at 5,000, a segment ending at 8,500 is tail and stays
    // partial. One ending at 8,000 has the absolute end 13,000 and is committed, unless the
    // committed position is already there.
    if (hasTail && segment.endMs > durationMs - kTailMs) {
      write(partial, segment.text);
    } else if (absoluteEnd > committedUntilMs_) {
      write(commit, segment.text);
      until = std::max(until, absoluteEnd);
    }
  }
  committedUntilMs_ = until;
  partialText_ = partial.trimmed();
  const QString committed = note(commit.trimmed());
  return {committed, partialText_, committedUntilMs_};
}

QString LiveTranscriptStabilizer::commitPartial() {
  const QString committed = note(novel(partialText_.trimmed()));
  partialText_.clear();
  return committed;
}

QString LiveTranscriptStabilizer::uncommittedText(const QString& text, const QList<HttpWhisperSegment>& segments,
                                                  qint64 startMs) const {
  if (!segments.isEmpty()) {
    QString fresh;
    for (const HttpWhisperSegment& segment : segments) {
      if (startMs + segment.endMs > committedUntilMs_) write(fresh, segment.text);
    }
    // When each segment ends at or before the committed position, the waiting partial is committed
    // instead.
    return fresh.isEmpty() ? partialText_.trimmed() : fresh;
  }
  const QString partial = partialText_.trimmed();
  return partial.isEmpty() ? text.trimmed() : partial;
}

QString LiveTranscriptStabilizer::novel(const QString& t) const {
  const QString& committed = committedText_;
  if (t.isEmpty() || committed.isEmpty()) return t;
  if (t == committed || committed.endsWith(t)) return QString();
  if (t.startsWith(committed)) return t.mid(committed.size()).trimmed();
  // The longest overlap is tried first, so as much repeated text as possible is cut. With "good
  // morning all" committed, "ning all day" overlaps by the 8 characters "ning all" and leaves
  // "day".
  for (qsizetype n = std::min(t.size(), committed.size()); n >= kMinOverlapChars; --n) {
    if (t.startsWith(QStringView(committed).right(n))) return t.mid(n).trimmed();
  }
  return committed.contains(t) ? QString() : t;
}

QString LiveTranscriptStabilizer::note(const QString& t) {
  const QString trimmed = t.trimmed();
  if (trimmed.isEmpty()) return QString();
  committedText_ = joinedText(committedText_, trimmed);
  return trimmed;
}
