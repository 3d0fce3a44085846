#include "l10n/l10n.h"

#include "core/language/current_locales.h"
#include "l10n/app_localizations_delegate.h"

namespace l10n {

AppLocale interfaceLocale() { return effectiveAppLocale(); }

const AppLocalizations& tr() { return lookupAppLocalizations(interfaceLocale()); }

void notifyInterfaceLanguageChanged() { emit InterfaceLanguage::instance().changed(); }

InterfaceLanguage& InterfaceLanguage::instance() {
  // Never destroyed: singletons of QML engines stay connected to it until the process ends.
  static InterfaceLanguage* const instance = new InterfaceLanguage;
  return *instance;
}

}  // namespace l10n
