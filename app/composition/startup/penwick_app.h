#pragma once

#include "composition/startup/qt_translations.h"
#include "core/rx/rx.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The root view's state: follows the chosen interface and AI-output languages. It "rebuilds" only when
// one of those two tags changes (a change of the speech language leaves it alone); each build sets the
// process-wide current locales, so `l10n::tr()` follows the new language from then on, installs Qt's own
// translation of the interface language (the toolkit's standard labels), and tells the QML side to
// re-read its texts.
class PenwickApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString localeTag READ localeTag NOTIFY rebuilt)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rebuilt)
  QML_ELEMENT
  QML_UNCREATABLE("The entry makes the one PenwickApp of the run.")

 public:
  explicit PenwickApp(rx::ProviderContainer& container, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Tallowin"); }
  // The interface locale in effect ("zh-Hant", "en", ...), always one of the eleven languages.
  QString localeTag() const;
  bool rightToLeft() const;
  int buildCount() const { return buildCount_; }

 signals:
  void rebuilt();

 private:
  void build();

  rx::ProviderContainer& container_;
  rx::Subscription appTagSubscription_;
  rx::Subscription aiTagSubscription_;
  QtTranslations qtTranslations_;
  int buildCount_ = 0;
};
