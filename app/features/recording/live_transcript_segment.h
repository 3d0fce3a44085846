#pragma once

#include <QString>

#include <optional>

// One line of the live transcript as the recording screen shows it: a final sentence (stored as a
// "transcript_segments" row once its storage step ran, which fills `id`) or the trailing draft.
struct LiveTranscriptSegment {
  std::optional<qint64> id;
  QString speakerName;
  qint64 startMs = 0;  // from the recording start
  QString text;
  bool isFinal = true;
  bool isUserEdited = false;
  bool isCorrecting = false;

  // The start as "mm:ss"; minutes are not wrapped at 60 ("75:03").
  QString timestamp() const {
    const qint64 minutes = startMs / 60000;
    const qint64 seconds = (startMs / 1000) % 60;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
  }

  struct Changes {
    std::optional<std::optional<qint64>> id;
    std::optional<QString> speakerName;
    std::optional<QString> text;
    std::optional<bool> isUserEdited;
    std::optional<bool> isCorrecting;
  };
  LiveTranscriptSegment copyWith(const Changes& changes) const {
    LiveTranscriptSegment next = *this;
    if (changes.id) next.id = *changes.id;
    if (changes.speakerName) next.speakerName = *changes.speakerName;
    if (changes.text) next.text = *changes.text;
    if (changes.isUserEdited) next.isUserEdited = *changes.isUserEdited;
    if (changes.isCorrecting) next.isCorrecting = *changes.isCorrecting;
    return next;
  }

  friend bool operator==(const LiveTranscriptSegment&, const LiveTranscriptSegment&) = default;
};
