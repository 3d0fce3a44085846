/*
 * Turns a decoder's output into the text to keep, using bracketed runs only to decide whether
 * anything was said.
 */
#include "segment_text.h"

#include <QRegularExpression>

QString segmentText(const QString& decoded) {
  static const QRegularExpression bracketedRun(
      QStringLiteral("[\\[(\\x{FF08}\\x{3010}\\x{266A}][^\\])\\x{FF09}\\x{3011}\\x{266A}]*[\\])\\x{FF09}\\x{3011}\\x{266A}]"),
      QRegularExpression::UseUnicodePropertiesOption);
  // The lookarounds consume only the white space, so in "你 好 吗" the middle character serves both
  // matches.
  static const QRegularExpression spaceBetweenCjk(
      QStringLiteral("(?<=[\\x{3040}-\\x{30FF}\\x{3400}-\\x{9FFF}])\\s+(?=[\\x{3040}-\\x{30FF}\\x{3400}-\\x{9FFF}])"),
      QRegularExpression::UseUnicodePropertiesOption);

  const QString trimmed = decoded.trimmed();
  QString withoutRuns = trimmed;
  withoutRuns.remove(bracketedRun);
  if (withoutRuns.trimmed().isEmpty()) return {};
  QString text = trimmed;
  text.remove(spaceBetweenCjk);
  return text;
}
