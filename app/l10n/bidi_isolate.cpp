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

}  // namespace l10n
