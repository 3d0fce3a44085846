#pragma once

#include "services/speech/cloud/http_whisper_segment.h"

#include <QList>
#include <QString>

// A transcription answer: the whole text and, when the server gave them, its timed segments. The empty
// result has the text "" and no segments.
struct HttpWhisperResult {
  QString text;
  QList<HttpWhisperSegment> segments;

  // Reads an answer body of the Whisper server (or of the ChatGPT transcription backend):
  // - blanks only: the empty result;
  // - a JSON object: "text" when it is a string, else "transcription", trimmed; each object of a
  //   "segments" list with a non-empty trimmed "text" is a segment, its "start" and "end" numbers (or
  //   numeric texts) in seconds; a missing or unreadable start is 0, a missing or unreadable end is the
  //   start;
  // - a JSON list or anything else: the trimmed body is the text, without segments.
  // A body that begins with "{" or "[" but is not JSON (a number beyond the range of a double included)
  // fails with JsonFormatError, as does a key above holding a value of another type.
  static HttpWhisperResult parse(const QString& body);

  friend bool operator==(const HttpWhisperResult&, const HttpWhisperResult&) = default;
};
