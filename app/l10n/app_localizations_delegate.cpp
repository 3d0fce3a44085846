#include "l10n/app_localizations_delegate.h"

#include "l10n/app_localizations_languages.h"
#include "l10n/unsupported_locale_error.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QFuture>
#include <QThread>

#include <array>
#include <optional>

namespace {

// The eleven tables. Created once, on first use, and never destroyed: QML engines hold pointers to them
// until the very end of the process.
struct Tables {
  AppLocalizationsAr ar;
  AppLocalizationsDe de;
  AppLocalizationsEn en;
  AppLocalizationsEs es;
  AppLocalizationsFr fr;
  AppLocalizationsHi hi;
  AppLocalizationsJa ja;
  AppLocalizationsKo ko;
  AppLocalizationsPt pt;
  AppLocalizationsZh zh;
  AppLocalizationsZhHant zhHant;

  std::array<AppLocalizations*, 11> all() { return {&ar, &de, &en, &es, &fr, &hi, &ja, &ko, &pt, &zh, &zhHant}; }
};

// The language codes with a table of their own, in the order of Tables::all() (Traditional Chinese, the
// last table, is chosen by script, not by code).
constexpr std::array<const char16_t*, 10> kLanguageCodes{u"ar", u"de", u"en", u"es", u"fr",
                                                           u"hi", u"ja", u"ko", u"pt", u"zh"};

// The position of the language's table in Tables::all(), or none.
std::optional<std::size_t> languageIndex(const QString& language) {
  for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
    if (language == kLanguageCodes[i]) return i;
  }
  return std::nullopt;
}

Tables& tables() {
  static Tables* const instance = [] {
    auto* created = new Tables;
    for (AppLocalizations* table : created->all()) {
      // QML must never take them over; they belong to the application's thread like every object that
      // QML reads, whichever thread asked first.
      QQmlEngine::setObjectOwnership(table, QQmlEngine::CppOwnership);
      if (auto* application = QCoreApplication::instance(); application != nullptr) {
        table->moveToThread(application->thread());
      }
    }
    return created;
  }();
  return *instance;
}

}  // namespace

const AppLocalizationsDelegate AppLocalizations::delegate{};

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
  return languageIndex(locale.languageCode()).has_value();
}

QFuture<const AppLocalizations*> AppLocalizationsDelegate::load(const AppLocale& locale) const {
  return QtFuture::makeReadyFuture<const AppLocalizations*>(&lookupAppLocalizations(locale));
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate& /*old*/) const { return false; }

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale) {
  const QString& language = locale.languageCode();
  if (language == u"zh" && locale.scriptCode() == u"Hant") return tables().zhHant;
  const std::optional<std::size_t> index = languageIndex(language);
  if (!index.has_value()) throw UnsupportedLocaleError(locale.toTag());
  return *tables().all()[*index];
}
