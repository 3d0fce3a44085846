#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <optional>

struct AppLanguage;

// The prompt table of one language: every text sent to a language model is built from its templates.
// All eleven tables hold the same keys with the same "%name%" placeholders, so a caller never depends on
// the language it was given. A key missing from a table is taken from the English table.
class AiPrompts {
 public:
  using Table = QHash<QString, QString>;

  // The tags of the tables, in table order.
  static const QStringList& tags();

  // The table stored under a language tag ("en", "zh-Hant", "pt-BR", ...); a tag without a table gives
  // the English table.
  static AiPrompts forTag(const QString& tag);

  // The table of a language (its tag's table).
  static AiPrompts of(const AppLanguage& language);

  // The table of the AI-output language, else of the interface language, else of the platform's locale
  // (a language outside the eleven gives English).
  static AiPrompts current();

  // The table of the language whose speech code this is ("zh-TW" gives zh-Hant); a code of no language,
  // or none, gives the current table.
  static AiPrompts forSttCode(const std::optional<QString>& sttCode);

  // The template of `key` (English when this table lacks it, empty when English lacks it too) with every
  // "%name%" whose name is a key of `values` replaced by the value's text form. Placeholders without a
  // value stay as written; inserted values are not scanned again. Without values the template comes
  // back as stored.
  QString call(const QString& key, const QVariantHash& values = {}) const;

  // The tag of the table this object reads.
  const QString& tag() const { return tag_; }

  // The raw table (for checks across languages).
  const Table& table() const { return *table_; }

 private:
  AiPrompts(QString tag, const Table* table) : tag_(std::move(tag)), table_(table) {}

  QString tag_;
  const Table* table_;
};
