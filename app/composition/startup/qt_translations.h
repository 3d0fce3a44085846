#pragma once

#include "core/language/app_language.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// Qt's own texts in the interface language (the toolkit's standard labels, such as its "Close"): Qt's
// "qtbase" translation of the language, loaded from Qt's translations folder and installed for the
// application. A language Qt has no file for keeps Qt's English.
class QtTranslations {
 public:
  explicit QtTranslations(QString directory = defaultDirectory());
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Qt's translations folder (Debian: the qt6-translations-l10n package).
  static QString defaultDirectory();
  // The file names tried for a language, best first: "qtbase_zh_TW", then "qtbase_zh".
  static QStringList fileNames(const AppLanguage& language);

  // Installs the language's file in place of the one installed before; false, with none installed,
  // when Qt has no file for it.
  bool use(const AppLanguage& language);
  // The file installed, empty when none.
  const QString& installedFile() const { return installedFile_; }

 private:
  void uninstall();

  QString directory_;
  std::unique_ptr<QTranslator> translator_;
  QString installedFile_;
};
