#include "core/language/current_locales.h"
#include "l10n/l10n.h"

namespace l10n {

// The chosen interface language, else the platform's locale resolved to one of the eleven languages.
AppLocale interfaceLocale() { return effectiveAppLocale(); }

}  // namespace l10n
