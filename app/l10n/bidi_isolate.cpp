/*
 * Adds direction isolates around a text or strips directional formatting from it. displayText also
 * removes the marks bidiIsolated adds, so a text needing both must be stripped first and isolated
 * afterwards.
 */
#include "l10n/bidi_isolate.h"

#include <algorithm>

namespace l10n {

QString bidiIsolated(const QString& text) {
  const bool strong = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
  });
  if (!strong) return text;
  return QChar(0x2068) + text + QChar(0x2069);
}

QString displayText(const QString& text) {
  const auto explicitFormatting = [](QChar c) {
    const char16_t unit = c.unicode();
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
  };
  // The common case returns the text without building a new string.
  if (std::none_of(text.cbegin(), text.cend(), explicitFormatting)) return text;
  QString shown;
  shown.reserve(text.size());
  for (QChar c : text) {
    if (!explicitFormatting(c)) shown.append(c);
  }
  return shown;
}

}  // namespace l10n
