/*
 * Maps a count to its plural category by asking ICU for the language's cardinal keyword and
 * translating that into the enum. Opened rules are cached per language under a mutex, while the
 * selection itself runs outside the lock. Failures end in Other.
 */
#include "l10n/plural_rules.h"

#include <unicode/upluralrules.h>
#include <unicode/utypes.h>

#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace l10n {

namespace {

struct RulesCloser {
  void operator()(UPluralRules* rules) const { uplrules_close(rules); }
};
using Rules = std::unique_ptr<UPluralRules, RulesCloser>;

PluralCategory categoryNamed(const char* name) {
  static const std::pair<const char*, PluralCategory> names[] = {
      {"zero", PluralCategory::Zero}, {"one", PluralCategory::One},   {"two", PluralCategory::Two},
      {"few", PluralCategory::Few},   {"many", PluralCategory::Many},
  };
  for (const auto& [text, category] : names) {
    if (std::strcmp(text, name) == 0) return category;
  }
  // "other" is not in the table and lands here: for "en", 1 gives "one" and One, 5 gives "other"
  // and Other.
  return PluralCategory::Other;
}

}  // namespace

PluralCategory pluralCategory(const char* language, qint64 count) {
  // Opening the rules parses them; each language's rules are opened once and kept. ICU's rules may be
  // used from several threads at once, the map is not.
  static QMutex mutex;
  static std::map<std::string, Rules> opened;
  UPluralRules* rules = nullptr;
  {
    QMutexLocker lock(&mutex);
    auto found = opened.find(language);
    if (found == opened.end()) {
      UErrorCode status = U_ZERO_ERROR;
      Rules made(uplrules_openForType(language, UPLURAL_TYPE_CARDINAL, &status));
      // A failed open is cached as null, so that language yields Other from then on without
      // another attempt.
      if (U_FAILURE(status)) made.reset();
      found = opened.emplace(language, std::move(made)).first;
    }
    // Stays valid after unlocking, because entries are never erased or replaced.
    rules = found->second.get();
  }
  if (rules == nullptr) return PluralCategory::Other;
  UChar keyword[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uplrules_select(rules, double(count), keyword, 16, &status);
  // ICU reports the full length even when the buffer is too small; below 16 leaves room for the
  // terminator.
  if (U_FAILURE(status) || length <= 0 || length >= 16) return PluralCategory::Other;
  char name[16];
  // Plural keywords are plain ASCII, so narrowing each unit loses nothing.
  for (int32_t i = 0; i < length; ++i) name[i] = char(keyword[i]);
  name[length] = '\0';
  return categoryNamed(name);
}

}  // namespace l10n
