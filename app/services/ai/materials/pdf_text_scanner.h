#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

// Readable strings out of a PDF's raw bytes, without parsing the file: no stream is decompressed and no
// font encoding applied, so text inside compressed content streams yields nothing. The bytes are read
// as Latin-1 (one byte, one character). Both scans run in one left-to-right pass each (linear time,
// constant stack) and match exactly what the lazy patterns they stand for would match.
namespace material_text {

// Every parenthesised string of at least two units (a unit: a backslash with the character after it,
// unless that is a line break; or any byte but a backslash or ")"), without its parentheses, with \n,
// \r, \t, \(, \) and \\ resolved (each over the whole string, in that order), kept when it holds an
// ASCII letter or digit (or a CJK ideograph).
QStringList pdfParenthesisedStrings(QByteArrayView bytes);

// Inside every text object ("BT", one white-space character, then up to the next "ET"), every string
// shown by Tj ("(" units ")" white space "Tj"), as stored (not unescaped, not trimmed), kept when its
// trimmed form is not empty.
QStringList pdfShownStrings(QByteArrayView bytes);

// What a search for filtered streams cost: the bytes its searches passed over, a byte passed by several
// searches counted each time.
struct PdfScanWork {
  qint64 bytesSearched = 0;
};

// The stretches of a PDF left once the content of every stream whose dictionary names a /Filter is cut
// out: such content is compressed or encoded, and its bytes read as characters are noise. A stream is
// the keyword "stream" (after white space or ">>", before a line end) up to the next "endstream"; its
// dictionary is what stands between the last "obj" keyword before it and the keyword. A filtered stream
// that never ends takes the rest of the file. Linear in the size of the file; `work`, when given, is
// added what the search cost.
QList<QByteArrayView> pdfUnfilteredParts(QByteArrayView bytes, PdfScanWork* work = nullptr);

// The body of a PDF: the parenthesised strings, then the shown strings, joined with line breaks; both
// scans run over the stretches outside filtered streams, none of their matches spanning a cut. A string
// shown by Tj is found by both scans and so comes twice. The strings are gathered no further than needed
// to know the first `wanted` characters of the trimmed text: when the whole is longer, the result is a
// beginning of it whose trimmed form is longer than `wanted`.
QString pdfHeuristicText(QByteArrayView bytes,
                         qsizetype wanted = std::numeric_limits<qsizetype>::max());

}  // namespace material_text
