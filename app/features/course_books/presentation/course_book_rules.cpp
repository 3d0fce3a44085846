/*
 * Turns a material's row into what the screens show: short labels from its fields, and the
 * reader's text from its file. Reading starts at readLocalText, which refuses unsuitable files by
 * path and size first and by content once the bytes are read, then decodes them, reduces HTML and
 * cuts the result into pieces. No state is kept between calls apart from constants and patterns
 * built once, so a result depends on the arguments and the file on disk.
 */
#include "features/course_books/presentation/course_book_rules.h"

#include "l10n/l10n.h"
#include "models/course_book_file_error.h"
#include "services/storage/course_book_files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace course_book_rules {

namespace {

const QString kSeparator = QStringLiteral("  ·  ");
const QString kLocalSource = QStringLiteral("local");

bool endsWithAny(const QString& text, std::initializer_list<const char*> endings) {
  for (const char* ending : endings) {
    if (text.endsWith(QLatin1String(ending))) return true;
  }
  return false;
}

QString subtitle(const CourseBook& book, const QString& localSource, const QString& saved, const AppLocalizations& t) {
  QStringList parts;
  const QString format = formatLabel(book);
  if (!format.isEmpty()) parts << format;
  parts << (book.source() == kLocalSource ? localSource : book.source());
  parts << (hasLocalFile(book) ? saved : t.noLocalFile());
  return parts.join(kSeparator);
}

}  // namespace

// Tells that a path is stored, not that the file still exists; readLocalText checks the disk
// itself.
bool hasLocalFile(const CourseBook& book) { return !book.localPath().isEmpty(); }

QString formatLabel(const CourseBook& book) {
  if (!book.format().isEmpty()) return book.format().toUpper();
  return course_book_files::extensionOf(book.localPath()).toUpper();
}

QString listSubtitle(const CourseBook& book, const AppLocalizations& t) {
  return subtitle(book, t.sourceLocal(), t.saved(), t);
}

QString detailSubtitle(const CourseBook& book, const AppLocalizations& t) {
  return subtitle(book, t.localUpload(), t.savedLocally(), t);
}

bool readableInApp(const CourseBook& book) {
  const QString format = book.format().toLower();
  if (format == QLatin1String("txt") || format == QLatin1String("html") || format == QLatin1String("md") ||
      format == QLatin1String("csv")) {
    return true;
  }
  return endsWithAny(book.localPath().toLower(), {".txt", ".html", ".htm", ".md", ".csv"});
}

// The last test looks for a marker anywhere in the path, not just at its end: "notes.txt.bak"
// without a known format fails readableInApp but is accepted here for its ".txt".
bool readFromFile(const CourseBook& book) {
  if (!hasLocalFile(book)) return false;
  if (readableInApp(book)) return true;
  const QString path = book.localPath().toLower();
  for (const char* marker : {".txt", ".htm", "text/plain", "text/html"}) {
    if (path.contains(QLatin1String(marker))) return true;
  }
  return false;
}

bool isHtml(const CourseBook& book) {
  return book.format().toLower() == QLatin1String("html") ||
         endsWithAny(book.localPath().toLower(), {".htm", ".html"});
}

QString decodeEntities(const QString& text) {
  static const QRegularExpression entity(QStringLiteral("&(nbsp|amp|lt|gt|quot);"));
  QString result;
  result.reserve(text.size());
  qsizetype last = 0;
  // The matches are found in the input, never in the result being built, which is what keeps a
  // decoded "&" from starting a second entity. `last` is the end of the previous match, from where
  // the plain text is copied.
  QRegularExpressionMatchIterator it = entity.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    result += QStringView(text).mid(last, match.capturedStart() - last);
    const QStringView name = match.capturedView(1);
    if (name == QLatin1String("nbsp")) {
      result += QLatin1Char(' ');
    } else if (name == QLatin1String("amp")) {
      result += QLatin1Char('&');
    } else if (name == QLatin1String("lt")) {
      result += QLatin1Char('<');
    } else if (name == QLatin1String("gt")) {
      result += QLatin1Char('>');
    } else {
      result += QLatin1Char('"');
    }
    last = match.capturedEnd();
  }
  result += QStringView(text).mid(last);
  return result;
}

QString reduceHtml(const QString& html) {
  using Re = QRegularExpression;
  static const Re script(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"), Re::CaseInsensitiveOption);
  static const Re style(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"), Re::CaseInsensitiveOption);
  static const Re lineBreak(QStringLiteral("<br\\s*/?>"), Re::CaseInsensitiveOption);
  static const Re paragraphEnd(QStringLiteral("</p>"), Re::CaseInsensitiveOption);
  static const Re tag(QStringLiteral("<[^>]+>"));
  static const Re blankRun(QStringLiteral("\n{3,}"));
  QString text = html;
  // Whole blocks go before the general tag pattern runs, which would take just the tags and leave
  // the code and style rules in the text. The lazy match stops at the nearest closing tag, so text
  // between two scripts survives.
  text.remove(script);
  text.remove(style);
  // Both replacements must precede the tag removal, which would otherwise delete these tags
  // without leaving a break.
  text.replace(lineBreak, QStringLiteral("\n"));
  text.replace(paragraphEnd, QStringLiteral("\n\n"));
  text.remove(tag);
  // Decoding follows the tag removal, so that an escaped angle bracket stays as visible text
  // instead of being taken for the start of a tag.
  text = decodeEntities(text);
  // Runs last because breaks from tags and from the file add up: a paragraph end followed by a
  // line feed gives three, cut here to two.
  text.replace(blankRun, QStringLiteral("\n\n"));
  return text;
}

QString textOfBytes(const QByteArray& bytes, bool html) {
  QString text = QString::fromUtf8(bytes);
  if (html) text = reduceHtml(text);
  return text.trimmed();
}

qsizetype malformedUtf8Bytes(QByteArrayView bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype size = bytes.size();
  qsizetype malformed = 0;
  qsizetype i = 0;
  while (i < size) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence the lead byte starts and the range its second byte must lie in (which
    // rules out overlong forms, surrogates and code points above U+10FFFF).
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0, C1, F5 to FF and a continuation byte without a lead match no range, keep length 0 and
    // count one byte each.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      ++malformed;
      ++i;
      continue;
    }
    // The well-formed prefix of the sequence: a broken one counts its lead byte and what followed it
    // correctly; the byte that broke it starts the next look.
    int taken = 1;
    while (taken < length && i + taken < size) {
      const unsigned char next = data[i + taken];
      const bool fits = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++taken;
    }
    // E2 82 41 takes two bytes, counts both and looks at 41 next as plain ASCII. E0 80 80 breaks
    // at its second byte, which is below A0, so its three bytes are counted one at a time.
    if (taken < length) malformed += taken;
    i += taken;
  }
  return malformed;
}

bool looksLikeText(QByteArrayView bytes) {
  if (!bytes.isEmpty() && std::memchr(bytes.data(), 0, std::size_t(bytes.size())) != nullptr) return false;
  // Multiplying avoids the rounding of a division: of 100 bytes, 5 malformed ones give 100 and
  // pass, 6 give 120 and fail.
  return malformedUtf8Bytes(bytes) * 20 <= bytes.size();
}

namespace {

// Where to cut a line longer than `length`: after the last space in the second half of the first
// `length` units, else at `length`, one unit earlier when that would split a surrogate pair.
qsizetype cutPoint(QStringView line, qsizetype length) {
  // For 2000 units this looks from index 1999 down to 1000. The space stays at the end of the
  // piece before the cut.
  for (qsizetype i = length - 1; i >= length / 2; --i) {
    if (line.at(i).isSpace()) return i + 1;
  }
  return length > 1 && line.at(length - 1).isHighSurrogate() ? length - 1 : length;
}

}  // namespace

QStringList piecesOf(const QString& text, qsizetype pieceLength) {
  QStringList pieces;
  QString current;
  bool open = false;  // whether `current` holds a piece begun (it may hold an empty line)
  const auto close = [&] {
    if (!open) return;
    pieces.append(std::move(current));
    current = QString();
    open = false;
  };
  const QStringView all(text);
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype end = all.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = all.size();
    QStringView line = all.mid(start, end - start);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    start = end + 1;  // a text ending in a line feed has no empty line after it
    if (line.size() > pieceLength) {
      close();
      // Each cut takes at least one unit when `pieceLength` is 1 or more, which the loop needs to
      // end. The remainder starts a new piece that the following lines may still join.
      while (line.size() > pieceLength) {
        const qsizetype cut = cutPoint(line, pieceLength);
        pieces.append(line.left(cut).toString());
        line = line.mid(cut);
      }
    } else if (open && current.size() + 1 + line.size() > pieceLength) {
      // The extra 1 is the joining line feed: with a limit of 10, lines of 4 and 5 units fill a
      // piece exactly, and even an empty line after them opens the next.
      close();
    }
    // A begun piece gets the line feed even when it is still empty, so blank lines are kept.
    if (open) current += QLatin1Char('\n');
    current += line;
    open = true;
  }
  close();
  return pieces;
}

LocalText readLocalText(const CourseBook& book) {
  if (!readFromFile(book)) return {};
  const QFileInfo info(book.localPath());
  if (!info.isFile()) return {};
  if (info.size() > kMaxReadableBytes) return {LocalText::Kind::tooLarge, {}};
  QFile file(book.localPath());
  if (!file.open(QIODevice::ReadOnly)) {
    throw CourseBookFileError(QStringLiteral("%1: %2").arg(book.localPath(), file.errorString()));
  }
  // Read at most one byte past the limit: a file that grew since the size check is still refused.
  const QByteArray bytes = file.read(kMaxReadableBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    throw CourseBookFileError(QStringLiteral("%1: %2").arg(book.localPath(), file.errorString()));
  }
  if (bytes.size() > kMaxReadableBytes) return {LocalText::Kind::tooLarge, {}};
  if (!looksLikeText(bytes)) return {LocalText::Kind::notText, {}};
  // Blank content gives the kind text with an empty list of pieces, not none.
  return {LocalText::Kind::text, piecesOf(textOfBytes(bytes, isHtml(book)))};
}

}  // namespace course_book_rules
