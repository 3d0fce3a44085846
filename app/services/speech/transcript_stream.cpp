/*
 * Passes provider results on as Qt signals until the stream is closed.
 */
#include "services/speech/transcript_stream.h"

void TranscriptStream::add(const TranscriptEvent& event) {
  if (!closed_) emit transcript(event);
}

void TranscriptStream::addError(const QString& message, SttNoticeKind kind) {
  if (!closed_) emit error(message, kind);
}

void TranscriptStream::close() {
  if (closed_) return;
  // Set before the signal, so a listener that calls close() from done() does not cause a second
  // one.
  closed_ = true;
  emit done();
}
