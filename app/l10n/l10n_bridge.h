#pragma once

#include "l10n/app_localizations.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The QML face of the message tables: `L10n.t.someKey` and `L10n.t.someKey(arg)` read the table of the
// interface language in effect. `t` notifies on every interface-language switch, so bindings re-read.
// `L10n.displayText(text)` is how a text from outside (names, titles, model output) is shown
// (l10n::displayText).
class L10nBridge : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(L10n)
  QML_SINGLETON

  Q_PROPERTY(AppLocalizations* t READ t NOTIFY tChanged)

 public:
  explicit L10nBridge(QObject* parent = nullptr);

  AppLocalizations* t() const;
  Q_INVOKABLE QString displayText(const QString& text) const;

 signals:
  void tChanged();
};
