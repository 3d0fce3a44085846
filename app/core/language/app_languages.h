#pragma once

#include "core/language/app_language.h"

#include <QList>

#include <optional>

// The fixed table of the eleven languages, in display order; English first and the fallback of every
// lookup that must give a language.
class AppLanguages {
 public:
  static const QList<AppLanguage>& all();
  static const AppLanguage& english();

  // The language for a locale: Chinese by script and region (Traditional for script "Hant", or without a
  // script for Taiwan, Hong Kong and Macau; Simplified otherwise), any other language by its language
  // code alone (so Portuguese of Portugal gives Brazilian Portuguese), English when none matches.
  // Deprecated codes are read as their current ones. Never consults QLocale, which invents scripts.
  static const AppLanguage& resolve(const std::optional<AppLocale>& locale);

  // The row whose tag equals `tag` exactly (case matters); none for a null or unknown tag.
  static std::optional<AppLanguage> byTag(const QString& tag);
  static std::optional<AppLanguage> byTag(const std::optional<QString>& tag);
  // The row whose speech code equals `code` exactly.
  static std::optional<AppLanguage> bySttCode(const QString& code);

  // The eleven interface locales in table order: the application's supported locales.
  static QList<AppLocale> locales();
};
