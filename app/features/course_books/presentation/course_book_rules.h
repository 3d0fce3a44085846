#pragma once

// What the materials screens derive from a material's row: its format label, the subtitle lines of the
// list and the detail, whether the reader can show it, and the reader's text from its file (read, decoded
// and, for HTML, reduced to text).

#include "data/schema/course_books_table.h"

#include <QByteArray>
#include <QString>

class AppLocalizations;

namespace course_book_rules {

// Files above this size are not loaded into the reader.
inline constexpr qint64 kMaxReadableBytes = 8 * 1024 * 1024;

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

// What reading a material's file gave.
struct LocalText {
  enum class Kind { text, none, tooLarge };
  Kind kind = Kind::none;
  QString text;
};

// Reads the material's file (blocking; run it off the UI thread): none when the material is not read
// from a file or no file is there, tooLarge above kMaxReadableBytes. A file that exists but cannot be
// read throws CourseBookFileError.
LocalText readLocalText(const CourseBook& book);

}  // namespace course_book_rules
