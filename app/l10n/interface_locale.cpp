#include "l10n/app_localizations_delegate.h"
#include "l10n/l10n.h"

namespace l10n {

// Follows the platform's locale when its language has a table, else English.
AppLocale interfaceLocale() {
  const AppLocale platform = AppLocale::platform();
  if (AppLocalizations::delegate.isSupported(platform)) return platform;
  return AppLocale(QStringLiteral("en"));
}

}  // namespace l10n
