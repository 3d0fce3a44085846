#pragma once

#include <QString>

#include <stdexcept>

// Raised by `lookupAppLocalizations` for a locale whose language has no message table. The locales that
// reach the lookup in this program are all supported, so this points at a programming or build error;
// the message is in English and quotes the locale.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  explicit UnsupportedLocaleError(const QString& localeTag);

  const QString& localeTag() const { return localeTag_; }

 private:
  QString localeTag_;
};
