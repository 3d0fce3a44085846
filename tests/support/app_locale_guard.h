#pragma once

#include "core/language/current_locales.h"

#include <QString>

#include <optional>

namespace test_support {

// Sets the interface language of the texts looked up without a view (l10n::tr()) while it lives, then
// puts back the one before.
class AppLocaleGuard {
 public:
  explicit AppLocaleGuard(const QString& languageTag) : previous_(currentAppLocale()) {
    setCurrentAppLocale(AppLocale(languageTag));
  }
  ~AppLocaleGuard() { setCurrentAppLocale(previous_); }
  AppLocaleGuard(const AppLocaleGuard&) = delete;
  AppLocaleGuard& operator=(const AppLocaleGuard&) = delete;

 private:
  std::optional<AppLocale> previous_;
};

}  // namespace test_support
