/*
 * Turns the compiled-in prompt tables into hashes once and fills their templates on request. The
 * ways of choosing a table end in forTag, which hands out a tag with a pointer into the shared
 * static tables. call then looks a key up in that table, next in the English one, and replaces the
 * placeholders that have a value. English is the fallback for tags and keys alike, so its table
 * has to be present.
 */
#include "services/ai/ai_prompts.h"

#include "core/ecma_regex.h"
#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "services/ai/ai_prompt_sources.h"

#include <QRegularExpression>

#include <utility>

namespace {

// The list keeps the table order, which the hash does not.
struct Tables {
  QStringList tags;
  QHash<QString, AiPrompts::Table> byTag;
};

// The eleven tables, built on first use from the compiled-in data of app/services/ai/prompts/<tag>.json.
const Tables& promptTables() {
  // Initialised once, even when several threads ask first, and not changed afterwards: AiPrompts
  // objects hold addresses of tables inside it.
  static const Tables built = [] {
    Tables t;
    for (const AiPromptSource& source : aiPromptSources()) {
      const QString tagText = QString::fromUtf16(source.tag);
      AiPrompts::Table table;
      table.reserve(qsizetype(source.entries.size()));
      for (const AiPromptEntry& entry : source.entries) {
        table.insert(QString::fromUtf16(entry.key), QString::fromUtf16(entry.text));
      }
      t.tags.append(tagText);
      t.byTag.insert(tagText, std::move(table));
    }
    return t;
  }();
  return built;
}

const QRegularExpression& slotPattern() {
  static const QRegularExpression slot = EcmaRegex::compile(QStringLiteral("%(\\w+)%"));
  return slot;
}

}  // namespace

const QStringList& AiPrompts::tags() { return promptTables().tags; }

AiPrompts AiPrompts::forTag(const QString& tag) {
  const Tables& t = promptTables();
  const auto it = t.byTag.constFind(tag);
  if (it != t.byTag.cend()) return AiPrompts(tag, &it.value());
  const QString english = QStringLiteral("en");
  return AiPrompts(english, &t.byTag.find(english).value());
}

AiPrompts AiPrompts::of(const AppLanguage& language) {
  return forTag(language.tag);
}

AiPrompts AiPrompts::current() {
  std::optional<AppLocale> locale = currentAiOutputLocale();
  if (!locale) locale = currentAppLocale();
  if (!locale) locale = AppLocale::platform();
  return of(AppLanguages::resolve(locale));
}

AiPrompts AiPrompts::forSttCode(const std::optional<QString>& sttCode) {
  const std::optional<AppLanguage> language = sttCode ? AppLanguages::bySttCode(*sttCode) : std::nullopt;
  return language ? of(*language) : current();
}

QString AiPrompts::call(const QString& key, const QVariantHash& values) const {
  auto it = table_->constFind(key);
  if (it == table_->cend()) {
    const Table& english = promptTables().byTag.find(QStringLiteral("en")).value();
    it = english.constFind(key);
    if (it == english.cend()) return {};
  }
  const QString& templ = it.value();
  if (values.isEmpty()) return templ;

  QString out;
  out.reserve(templ.size() + 16);
  // The end of the template part already written. With "Hi %name%, %x%" and the value Ann for
  // name, "Hi " and "Ann" go out and this becomes 9; x has no value, so the tail ", %x%" is copied
  // as it stands.
  qsizetype copied = 0;
  auto matches = slotPattern().globalMatch(templ);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    const auto value = values.constFind(match.captured(1));
    if (value == values.cend()) continue;  // stays as written
    out += QStringView(templ).mid(copied, match.capturedStart() - copied);
    out += value->toString();
    copied = match.capturedEnd();
  }
  out += QStringView(templ).mid(copied);
  return out;
}
