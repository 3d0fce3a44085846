/*
 * Formats times and maps speech codes to names and to the operating system's locale ids. Codes
 * that the table does not know pass through, changed at most in their separator, so no function
 * here fails on them.
 */
#include "core/language/language_utils.h"

#include "core/language/app_languages.h"

namespace {

// A form for comparison only: "zh-TW" and "zh_tw" both become "zh_tw".
QString underscoreForm(const QString& id) { return QString(id).replace(QLatin1Char('-'), QLatin1Char('_')).toLower(); }

// Pads but never cuts: 5 gives "05", 125 gives "125".
QString twoDigits(qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

}  // namespace

QString LanguageUtils::formatTimestamp(qint64 milliseconds) {
  // Part seconds are dropped: 65,999 ms is 65 s, shown as "01:05".
  const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
  return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString LanguageUtils::labelOf(const QString& sttCode) {
  if (auto language = AppLanguages::bySttCode(sttCode)) return language->nativeName;
  return sttCode;
}

QStringList LanguageUtils::transcriptionLangs() {
  QStringList codes;
  for (const AppLanguage& language : AppLanguages::all()) codes << language.sttCode;
  return codes;
}

QString LanguageUtils::toSpeechLocale(const QString& sttCode) {
  if (auto language = AppLanguages::bySttCode(sttCode)) return language->speechLocale;
  return QString(sttCode).replace(QLatin1Char('-'), QLatin1Char('_'));
}

QString LanguageUtils::matchSpeechLocale(const QString& sttCode, const QStringList& availableIds) {
  const QString want = toSpeechLocale(sttCode);
  const QString key = underscoreForm(want);
  for (const QString& id : availableIds) {
    if (underscoreForm(id) == key) return id;
  }
  // For "pt-BR" the key is "pt_br" and this part "pt", so "pt-PT" is taken when no Brazilian id is
  // available.
  const QString languagePart = key.section(QLatin1Char('_'), 0, 0);
  for (const QString& id : availableIds) {
    if (underscoreForm(id).startsWith(languagePart)) return id;
  }
  return want;
}
