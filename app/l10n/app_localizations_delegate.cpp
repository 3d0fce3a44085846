#include "l10n/app_localizations_delegate.h"

#include "l10n/app_localizations_languages.h"
#include "l10n/unsupported_locale_error.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QFuture>
#include <QThread>

#include <array>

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
  static const QStringList supported{QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"),
                                     QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("hi"),
                                     QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("pt"),
                                     QStringLiteral("zh")};
  return supported.contains(locale.languageCode());
}

QFuture<const AppLocalizations*> AppLocalizationsDelegate::load(const AppLocale& locale) const {
  return QtFuture::makeReadyFuture<const AppLocalizations*>(&lookupAppLocalizations(locale));
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate& /*old*/) const { return false; }

const AppLocalizations& lookupAppLocalizations(const AppLocale& locale) {
  const QString& language = locale.languageCode();
  Tables& all = tables();
  if (language == u"zh" && locale.scriptCode() == u"Hant") return all.zhHant;
  if (language == u"ar") return all.ar;
  if (language == u"de") return all.de;
  if (language == u"en") return all.en;
  if (language == u"es") return all.es;
  if (language == u"fr") return all.fr;
  if (language == u"hi") return all.hi;
  if (language == u"ja") return all.ja;
  if (language == u"ko") return all.ko;
  if (language == u"pt") return all.pt;
  if (language == u"zh") return all.zh;
  throw UnsupportedLocaleError(locale.toTag());
}
