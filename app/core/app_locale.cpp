/*
 * Parses locale names into language, script and region, and joins them back into a tag. Platform
 * names lose their suffix and then go through the same tag parser. Input that yields no language
 * gives an empty locale, and letter case is kept as given.
 */
#include "core/app_locale.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool isAsciiLetters(const QString& text) {
  for (QChar c : text) {
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  }
  // An empty text does not count as letters, though the loop finds nothing wrong with it.
  return !text.isEmpty();
}

bool isAsciiDigits(const QString& text) {
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return !text.isEmpty();
}

}  // namespace

AppLocale::AppLocale(QString languageCode, QString scriptCode, QString regionCode)
    : language_(std::move(languageCode)), script_(std::move(scriptCode)), region_(std::move(regionCode)) {}

AppLocale AppLocale::fromTag(const QString& tag) {
  const QStringList parts = tag.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
  if (parts.isEmpty() || !isAsciiLetters(parts.first())) return {};
  AppLocale locale(parts.first());
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // A script counts only before a region, and the first of each wins: zh-Hant-TW gives Hant and
    // TW, while in sr-RS-Latn the region RS is already set, so Latn is dropped.
    if (locale.script_.isEmpty() && locale.region_.isEmpty() && part.size() == 4 && isAsciiLetters(part)) {
      locale.script_ = part;
    } else if (locale.region_.isEmpty() &&
               ((part.size() == 2 && isAsciiLetters(part)) || (part.size() == 3 && isAsciiDigits(part)))) {
      locale.region_ = part;
    }
  }
  return locale;
}

AppLocale AppLocale::fromPlatformName(const QString& name) {
  QString base = name.trimmed();
  // Drop the code set and the modifier: "sr_RS.UTF-8@latin" -> "sr_RS".
  const qsizetype cut = base.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) base.truncate(cut);
  // Compared after the cut, so that C.UTF-8 is recognised as C.
  if (base.isEmpty() || base == QLatin1String("C") || base == QLatin1String("POSIX")) return {};
  return fromTag(base);
}

AppLocale AppLocale::platform() {
#if defined(Q_OS_UNIX)
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    // The first variable with a value decides, even when it parses to nothing: with LC_ALL=C, a
    // LANG of fr_FR is not consulted.
    if (!value.isEmpty()) return fromPlatformName(value);
  }
  return {};
#else
  return fromPlatformName(QLocale::system().name());
#endif
}

QString AppLocale::toTag() const {
  QStringList parts{language_};
  if (!script_.isEmpty()) parts << script_;
  if (!region_.isEmpty()) parts << region_;
  // Without a language there is no tag, even if a script or region is present.
  return language_.isEmpty() ? QString() : parts.join(QLatin1Char('-'));
}
