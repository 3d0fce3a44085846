#pragma once

#include <QString>

namespace l10n {

// `text` between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069) when it holds a
// letter of some direction, else unchanged. A right-to-left message puts its text arguments through
// this, so a Latin error text, title or model name keeps its own direction and leaves the punctuation
// around it in place; numbers and empty arguments stay bare (digits are placed right on their own).
QString bidiIsolated(const QString& text);

}  // namespace l10n
