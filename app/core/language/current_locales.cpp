/*
 * Keeps the two process-wide locales behind one mutex. Getters return copies made while the lock
 * is held, so a caller never holds a reference to a value that a setter is replacing.
 */
#include "core/language/current_locales.h"

#include "core/language/app_languages.h"

#include <mutex>

namespace {

// Written on the UI thread; a lock keeps readers on worker threads (texts of errors) safe.
std::mutex lock;
std::optional<AppLocale> appLocale;
std::optional<AppLocale> aiOutputLocale;

}  // namespace

std::optional<AppLocale> currentAppLocale() {
  const std::lock_guard guard(lock);
  return appLocale;
}

void setCurrentAppLocale(std::optional<AppLocale> locale) {
  const std::lock_guard guard(lock);
  appLocale = std::move(locale);
}

std::optional<AppLocale> currentAiOutputLocale() {
  const std::lock_guard guard(lock);
  return aiOutputLocale;
}

void setCurrentAiOutputLocale(std::optional<AppLocale> locale) {
  const std::lock_guard guard(lock);
  aiOutputLocale = std::move(locale);
}

AppLocale effectiveAppLocale() {
  // The lock is already released when this returns, so the platform lookup below runs without it.
  if (std::optional<AppLocale> chosen = currentAppLocale()) return *chosen;
  return AppLanguages::resolve(AppLocale::platform()).locale;
}
