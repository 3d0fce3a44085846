#include "l10n/l10n_bridge.h"

#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"

L10nBridge::L10nBridge(QObject* parent) : QObject(parent) {
  connect(&l10n::InterfaceLanguage::instance(), &l10n::InterfaceLanguage::changed, this, &L10nBridge::tChanged);
}

AppLocalizations* L10nBridge::t() const {
  // QML needs a non-const pointer; the tables have no state to change.
  return const_cast<AppLocalizations*>(&l10n::tr());
}

QString L10nBridge::displayText(const QString& text) const { return l10n::displayText(text); }
