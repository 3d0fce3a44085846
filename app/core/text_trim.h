#pragma once

#include <QString>
#include <QStringView>

// White space as the application's text rules count it. Lengths and positions are UTF-16 code units.

// True for the Unicode white-space characters and the byte-order mark U+FEFF: what trimming removes.
bool isTrimSpace(QChar c);

// True for the white-space class of ECMAScript regular expressions: tab, line feed, vertical tab, form
// feed, carriage return, the space separators (space, no-break space, U+1680, U+2000 to U+200A, U+202F,
// U+205F, the ideographic space U+3000), U+2028, U+2029 and U+FEFF. Unlike Unicode it excludes U+0085.
bool isEcmaSpace(QChar c);

// The text without white space (isTrimSpace) and byte-order marks at either end.
QString trimText(const QString& text);

// The same as a view into `text`, for large texts where a trimmed copy would only be clipped or tested
// for emptiness.
QStringView trimmedView(QStringView text);

// The number of code units that are not ECMAScript white space.
qsizetype compactLength(const QString& text);

// The text with every ECMAScript white-space character removed.
QString withoutSpaces(const QString& text);
