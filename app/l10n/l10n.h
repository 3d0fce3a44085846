#pragma once

#include "core/app_locale.h"
#include "l10n/app_localizations.h"

#include <QObject>

// The message table without a view: services, dialogs and background code read their texts through
// `l10n::tr()`, always qualified (QObject::tr has the same name).
namespace l10n {

// The table of the interface language in effect, looked up anew on every call, so a language switch
// reaches every caller at once.
const AppLocalizations& tr();

// The locale of the interface language in effect: the chosen app language, else the platform's locale
// resolved to one of the eleven languages.
AppLocale interfaceLocale();

// To be called by whatever changes the interface language, after the change: QML bindings on `L10n.t`
// then re-read their texts.
void notifyInterfaceLanguageChanged();

// Announces interface-language switches to the QML side (the `L10n` singleton listens).
class InterfaceLanguage : public QObject {
  Q_OBJECT

 public:
  static InterfaceLanguage& instance();

 signals:
  void changed();

 private:
  InterfaceLanguage() = default;
};

}  // namespace l10n
