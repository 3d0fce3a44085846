#include "composition/startup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QtTranslations::QtTranslations(QString directory) : directory_(std::move(directory)) {}

QtTranslations::~QtTranslations() { uninstall(); }

QString QtTranslations::defaultDirectory() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QStringList QtTranslations::fileNames(const AppLanguage& language) {
  // The platform's speech locale names the region Qt's files use ("zh_TW", "pt_BR").
  const QString prefix = QStringLiteral("qtbase_");
  QStringList names{prefix + language.speechLocale};
  const QString languageCode = language.locale.languageCode();
  if (!names.contains(prefix + languageCode)) names.append(prefix + languageCode);
  return names;
}

bool QtTranslations::use(const AppLanguage& language) {
  for (const QString& name : fileNames(language)) {
    if (name == installedFile_) return true;
    auto translator = std::make_unique<QTranslator>();
    // Exactly this file: no search by shorter names (a null delimiter list would mean "_." to Qt; the
    // list above says which files to try).
    if (!translator->load(name, directory_, QStringLiteral(""), QStringLiteral(".qm"))) continue;
    uninstall();
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    installedFile_ = name;
    return true;
  }
  uninstall();
  return false;
}

void QtTranslations::uninstall() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
  installedFile_.clear();
}
