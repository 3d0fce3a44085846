#pragma once

// What the materials screens derive from a material's row: its format label, the subtitle lines of the
// list and the detail, whether the reader can show it, and the reader's text from its file (read, checked
// for being text, decoded, for HTML reduced to text, and cut into the pieces the reader lays out).

#include "data/schema/course_books_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class AppLocalizations;

namespace course_book_rules {

// Files above this size are not loaded into the reader.
inline constexpr qint64 kMaxReadableBytes = 8 * 1024 * 1024;

// The longest piece of the reader's text, in UTF-16 units. The reader lays out one piece per row as it
// scrolls, so a row costs the UI thread a few milliseconds whatever the file's size.
inline constexpr qsizetype kPieceLength = 2000;

// Whether the material has a copy on this device (its local path is set).
bool hasLocalFile(const CourseBook& book);

// The stored format in capitals, else the local path's extension in capitals, else empty.
QString formatLabel(const CourseBook& book);

// The list tile's subtitle: format label (when any), the source ("Local" for "local", else as stored),
// and "Saved" or "No local file", joined by "  ·  ".
QString listSubtitle(const CourseBook& book, const AppLocalizations& t);

// The detail's line: the same parts with "Local upload" for "local" and "Saved on this device".
QString detailSubtitle(const CourseBook& book, const AppLocalizations& t);

// Whether the in-app reader can show it: the format "txt", "html", "md" or "csv", or a local path ending
// in one of those extensions or ".htm" (case ignored).
bool readableInApp(const CourseBook& book);

// Whether the reader takes its text from the local file: it has one and it is readable in the app or
// its path names a plain-text or HTML file.
bool readFromFile(const CourseBook& book);

// Whether the file is HTML to reduce: its path ends in ".htm" or ".html", or its format is "html". A
// folder that merely contains "htm" in its name does not count.
bool isHtml(const CourseBook& book);

// "&nbsp;", "&amp;", "&lt;", "&gt;" and "&quot;" decoded in one pass: the text a decoded entity gives is
// not decoded again ("&amp;lt;" becomes "&lt;").
QString decodeEntities(const QString& text);

// HTML reduced to its text: script and style blocks removed, line-break tags to one line break, "</p>" to
// two, every other tag removed, the five entities decoded, runs of three or more line breaks cut to two.
QString reduceHtml(const QString& html);

// The reader's text from a file's bytes: UTF-8 with malformed sequences replaced by U+FFFD, reduced when
// `html`, blank lines and spaces trimmed at both ends.
QString textOfBytes(const QByteArray& bytes, bool html);

// How many of the bytes are not part of a well-formed UTF-8 sequence (overlong forms, surrogates, code
// points above U+10FFFF, stray continuation bytes and sequences cut short all count, byte by byte).
qsizetype malformedUtf8Bytes(QByteArrayView bytes);

// Whether the bytes can be shown as text: no NUL byte, and at most one byte in twenty outside
// well-formed UTF-8 (a few stray bytes in a text are shown as replacement characters; an archive or a
// picture is not text).
bool looksLikeText(QByteArrayView bytes);

// The text cut into the reader's pieces, in order. Lines (a CR before a line feed is dropped) are
// gathered into pieces of at most `pieceLength` units, joined by line feeds; a line longer than that is
// cut into several pieces, after the last space in the second half of the piece when there is one, and
// never inside a surrogate pair. Joining the pieces with line feeds gives the text back, except where a
// long line was cut. An empty text has no pieces.
QStringList piecesOf(const QString& text, qsizetype pieceLength = kPieceLength);

// What reading a material's file gave.
struct LocalText {
  enum class Kind { text, none, tooLarge, notText };
  Kind kind = Kind::none;
  // The text's pieces (piecesOf) when the kind is text.
  QStringList pieces;
};

// Reads the material's file (blocking; run it off the UI thread): none when the material is not read
// from a file or no file is there, tooLarge above kMaxReadableBytes, notText when its bytes are not text
// (looksLikeText). A file that exists but cannot be read throws CourseBookFileError.
LocalText readLocalText(const CourseBook& book);

}  // namespace course_book_rules
