/*
 * Splits a text into sentences, packs them greedily into pieces and gives each piece a stretch of
 * the duration in proportion to its length.
 */
#include "services/speech/cloud/spread_chunk_text.h"

#include "core/text_trim.h"

#include <QRegularExpression>

#include <cmath>

QList<HttpWhisperSegment> spreadChunkText(const QString& text, qint64 durationMs, int maxChars, qint64 startMs) {
  const QString whole = trimText(text);
  if (whole.isEmpty()) return {};

  static const QRegularExpression sentence(QStringLiteral("[^。！？!?\\n]+[。！？!?]*"));
  QStringList pieces;
  QRegularExpressionMatchIterator matches = sentence.globalMatch(whole);
  while (matches.hasNext()) {
    const QString part = trimText(matches.next().captured(0));
    if (part.isEmpty()) continue;
    // With maxChars 10, sentences of 4, 5 and 3 units become pieces of 9 and 3, as adding the
    // third would make 12.
    if (!pieces.isEmpty() && maxChars >= pieces.last().size() + part.size()) {
      pieces.last() += part;
    } else {
      pieces.append(part);
    }
  }
  // Text made up of marks alone matches no sentence; keeping it whole also keeps the total above
  // zero for the division below.
  if (pieces.isEmpty()) pieces.append(whole);

  qint64 total = 0;
  for (const QString& piece : pieces) total += piece.size();

  QList<HttpWhisperSegment> segments;
  segments.reserve(pieces.size());
  qint64 start = startMs;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    const double share = static_cast<double>(pieces[i].size()) / static_cast<double>(total);
    // Taking the last end from the duration absorbs rounding: three equal pieces over 1,000 ms
    // from 0 end at 333, 666 and 1,000.
    const qint64 end = last ? startMs + durationMs : start + std::llround(share * static_cast<double>(durationMs));
    segments.append(HttpWhisperSegment{pieces[i], start, end});
    start = end;
  }
  return segments;
}
