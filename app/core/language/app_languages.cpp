/*
 * Holds the language table and the lookups over it. The table is built once, on the first call of
 * all(), and stays in place for the rest of the run, so the helpers can pass pointers and
 * references to its rows. Exact lookups by tag or speech code go through rowWhere and findRow and
 * may find nothing. resolve takes a locale instead, brings its codes up to date and ends in a row
 * in every case.
 */
#include "core/language/app_languages.h"

#include <QHash>

namespace {

// Deprecated ISO 639 language codes and their current ones. The registry's three-letter replacements
// name other three-letter codes, none of which is in the table, so they cannot change a resolution and
// are not listed.
QString currentLanguageCode(const QString& code) {
  // Keys are lower case, so the code is lowered before the lookup: "IW" becomes "iw" and then
  // "he".
  static const QHash<QString, QString> replaced{
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  const QString lower = code.toLower();
  // A code that is not listed comes back in lower case, which lets callers compare results
  // directly.
  return replaced.value(lower, lower);
}

// Deprecated region codes and their current ones.
QString currentRegionCode(const QString& code) {
  // Keys here are upper case, the usual spelling of regions, so "tw" comes back as "TW" and
  // resolve can compare it with upper-case literals.
  static const QHash<QString, QString> replaced{
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
      {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
      {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
  };
  const QString upper = code.toUpper();
  return replaced.value(upper, upper);
}

// The texts are read as UTF-8, which the native names need.
AppLanguage row(const char* tag, AppLocale locale, const char* nativeName, const char* englishName, const char* sttCode,
                const char* speechLocale) {
  return AppLanguage{QString::fromUtf8(tag),         std::move(locale),         QString::fromUtf8(nativeName),
                     QString::fromUtf8(englishName), QString::fromUtf8(sttCode), QString::fromUtf8(speechLocale)};
}

// The first row whose `field` equals `value` exactly, or null.
const AppLanguage* findRow(QString AppLanguage::*field, const QString& value) {
  // The pointer refers into the static table, so it stays valid and must not be deleted.
  for (const AppLanguage& language : AppLanguages::all()) {
    if (language.*field == value) return &language;
  }
  return nullptr;
}

// Gives a copy of the row, so callers own what they get.
std::optional<AppLanguage> rowWhere(QString AppLanguage::*field, const QString& value) {
  if (value.isNull()) return std::nullopt;
  if (const AppLanguage* row = findRow(field, value)) return *row;
  return std::nullopt;
}

}  // namespace

// Row order carries meaning: english() takes the first row, and locales() and the speech code list
// follow the same order. zh-Hans and zh-Hant are also looked up by tag in resolve, so those two
// spellings must stay.
const QList<AppLanguage>& AppLanguages::all() {
  static const QList<AppLanguage> table{
      row("en", AppLocale("en"), "English", "English", "en", "en_US"),
      row("ar", AppLocale("ar"), "العربية", "Arabic", "ar", "ar_SA"),
      row("de", AppLocale("de"), "Deutsch", "German", "de", "de_DE"),
      row("es", AppLocale("es"), "Español", "Spanish", "es", "es_ES"),
      row("fr", AppLocale("fr"), "Français", "French", "fr", "fr_FR"),
      row("hi", AppLocale("hi"), "हिन्दी", "Hindi", "hi", "hi_IN"),
      row("pt-BR", AppLocale("pt"), "Português (Brasil)", "Brazilian Portuguese", "pt-BR", "pt_BR"),
      row("ja", AppLocale("ja"), "日本語", "Japanese", "ja", "ja_JP"),
      row("ko", AppLocale("ko"), "한국어", "Korean", "ko", "ko_KR"),
      row("zh-Hans", AppLocale("zh"), "简体中文", "Simplified Chinese", "zh-CN", "zh_CN"),
      row("zh-Hant", AppLocale("zh", "Hant"), "繁體中文", "Traditional Chinese (Taiwan)", "zh-TW", "zh_TW"),
  };
  return table;
}

const AppLanguage& AppLanguages::english() { return all().first(); }

const AppLanguage& AppLanguages::resolve(const std::optional<AppLocale>& locale) {
  if (!locale.has_value()) return english();
  // Read through the same mapping as the table rows below, so both sides of the comparison have
  // one spelling.
  const QString language = currentLanguageCode(locale->languageCode());
  if (language == QLatin1String("zh")) {
    const QString script = locale->scriptCode().toLower();
    const QString region = currentRegionCode(locale->regionCode());
    // Counts only when the locale names no script.
    const bool traditionalRegion =
        region == QLatin1String("TW") || region == QLatin1String("HK") || region == QLatin1String("MO");
    // "zh-HK" gives Traditional, but "zh-Hans-HK" gives Simplified, because a script that is
    // present outweighs the region.
    const bool traditional = script == QLatin1String("hant") || (script.isEmpty() && traditionalRegion);
    const AppLanguage* chinese =
        findRow(&AppLanguage::tag, traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans"));
    return chinese != nullptr ? *chinese : english();
  }
  if (language.isEmpty()) return english();
  for (const AppLanguage& candidate : all()) {
    // Region and script are ignored here: "de-AT" gives the "de" row.
    if (currentLanguageCode(candidate.locale.languageCode()) == language) return candidate;
  }
  return english();
}

std::optional<AppLanguage> AppLanguages::byTag(const QString& tag) { return rowWhere(&AppLanguage::tag, tag); }

// An unset tag finds nothing, the same as an unknown one.
std::optional<AppLanguage> AppLanguages::byTag(const std::optional<QString>& tag) {
  return tag.has_value() ? byTag(*tag) : std::nullopt;
}

std::optional<AppLanguage> AppLanguages::bySttCode(const QString& code) {
  return rowWhere(&AppLanguage::sttCode, code);
}

QList<AppLocale> AppLanguages::locales() {
  QList<AppLocale> result;
  for (const AppLanguage& language : all()) result << language.locale;
  return result;
}
