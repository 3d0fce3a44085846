#pragma once

#include "services/speech/cloud/http_whisper_segment.h"

#include <QList>
#include <QString>

// Cuts the text of one transcribed chunk into sentences, joins neighbouring sentences into pieces of at
// most `maxChars` UTF-16 units (a single longer sentence stays one piece) and times the pieces by their
// share of the characters: the first starts at `startMs`, each ends where the next starts, and the last
// ends at `startMs + durationMs` exactly. A sentence is a run of characters other than 。！？!? and the line
// break, with the marks that follow it. Blank text gives no pieces; text without any sentence is one piece.
QList<HttpWhisperSegment> spreadChunkText(const QString& text, qint64 durationMs, int maxChars, qint64 startMs);
