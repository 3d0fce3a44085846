/*
 * Builds the exception's message by putting the locale tag into a fixed English text, hands it to
 * std::invalid_argument as a UTF-8 std::string, and keeps the tag itself for callers to read.
 */
#include "l10n/unsupported_locale_error.h"

UnsupportedLocaleError::UnsupportedLocaleError(const QString& localeTag)
    : std::invalid_argument(
          QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This is likely an "
                         "issue with the localizations generation tool (tools/gen_l10n.py). Please file an "
                         "issue with a reproducible sample and the generator configuration that was used "
                         "(the message files in app/l10n and cmake/generators/l10n.cmake).")
              .arg(localeTag)
              .toStdString()),
      localeTag_(localeTag) {}
