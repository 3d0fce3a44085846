/*
 * Scans the text once and stops at the first control character.
 */
#include "core/header_value.h"

#include <algorithm>

bool isHeaderSafe(QStringView value) {
  return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
