/*
 * Builds a new line list from the old one for an event of the cloud engine and leaves its input
 * untouched. The caller hands `lastStartMs` back in with the next event.
 */
#include "features/recording/cloud_fold.h"

CloudFoldResult foldCloudTranscript(qint64 lastStartMs, qint64 elapsedMs, const TranscriptEvent& event,
                                    const QList<LiveTranscriptSegment>& segments, const QString& speaker) {
  const QString text = event.text.trimmed();
  if (text.isEmpty()) return {segments, lastStartMs, {}};

  QList<LiveTranscriptSegment> next = segments;
  if (!next.isEmpty() && !next.last().isFinal) next.removeLast();

  if (event.isFinal) {
    const LiveTranscriptSegment* lastFinal = nullptr;
    for (qsizetype i = next.size() - 1; i >= 0 && !lastFinal; --i) {
      if (next.at(i).isFinal) lastFinal = &next.at(i);
    }
    QList<LiveTranscriptSegment> added;
    if (!lastFinal || lastFinal->text != text) {
      const qint64 start = lastStartMs >= 1 ? lastStartMs : elapsedMs;
      const LiveTranscriptSegment line{std::nullopt, speaker, start, text, true, false, false};
      next.append(line);
      added.append(line);
    }
    // The 0 closes the draft: after a draft begun at 4000 its final also starts at 4000, and the
    // next draft is dated by its own `elapsedMs`.
    return {next, 0, added};
  }

  const qint64 start = lastStartMs > 0 ? lastStartMs : elapsedMs;
  next.append(LiveTranscriptSegment{std::nullopt, speaker, start, text, false, false, false});
  return {next, start, {}};
}
