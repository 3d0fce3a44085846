/*
 * Splits a multipart form body into its parts, strictly: a malformed piece makes the whole result
 * empty instead of giving a partial list. readMultipart() takes the boundary from the content type
 * and walks from delimiter to delimiter, using parameter() for the boundary and for each part's
 * names.
 */
#include "support/multipart_reader.h"

#include <QRegularExpression>

namespace test_support {

namespace {

// The value of a `key=value` parameter of a header: a quoted string (with backslash escapes) or a token.
std::optional<QByteArray> parameter(const QByteArray& header, const QByteArray& key) {
  // The key must follow the start or a semicolon, so looking for `name` does not match the end of
  // `filename=`.
  const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^;\\s]*))")
                                       .arg(QRegularExpression::escape(QString::fromLatin1(key))),
                                   QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(header));
  if (!match.hasMatch()) return std::nullopt;
  // Group 1 has no position when the token form matched; an empty quoted value still has one and
  // is kept as empty.
  if (match.capturedStart(1) >= 0) {
    QByteArray value = match.captured(1).toUtf8();
    static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
    return QString::fromUtf8(value).replace(escape, QStringLiteral("\\1")).toUtf8();
  }
  return match.captured(2).toUtf8();
}

}  // namespace

std::optional<QList<MultipartPart>> readMultipart(const QByteArray& contentType, const QByteArray& body) {
  if (!contentType.trimmed().toLower().startsWith("multipart/")) return std::nullopt;
  const std::optional<QByteArray> boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + *boundary;

  // The first delimiter starts the body or follows the preamble's line break.
  qsizetype position = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
  if (position < 0) return std::nullopt;
  if (position > 0) position += 2;

  QList<MultipartPart> parts;
  for (;;) {
    position += delimiter.size();
    if (body.mid(position, 2) == "--") return parts;  // the closing delimiter
    // Text running on after the boundary means this is not a delimiter line.
    if (body.mid(position, 2) != "\r\n") return std::nullopt;
    position += 2;

    const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
    if (headEnd < 0) return std::nullopt;
    MultipartPart part;
    for (const QByteArray& line : body.mid(position, headEnd - position).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return std::nullopt;
      part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QByteArray disposition = part.headers.value("content-disposition");
    if (!disposition.toLower().startsWith("form-data")) return std::nullopt;
    const std::optional<QByteArray> name = parameter(disposition, "name");
    if (!name) return std::nullopt;
    part.name = *name;
    // Stays unset without the parameter, which tells a plain field from a file whose name is
    // empty.
    part.fileName = parameter(disposition, "filename");
    part.contentType = part.headers.value("content-type");

    const qsizetype bodyStart = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter: with content `abc` starting at
    // 50, `next` is 53, the body is 3 bytes and the next turn starts at 55.
    const qsizetype next = body.indexOf("\r\n" + delimiter, bodyStart);
    // A body cut off before its closing delimiter is refused, even if earlier parts were complete.
    if (next < 0) return std::nullopt;
    part.body = body.mid(bodyStart, next - bodyStart);
    parts.append(part);
    position = next + 2;
  }
}

}  // namespace test_support
