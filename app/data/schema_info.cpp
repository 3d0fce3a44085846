/*
 * Turns the schema description into SQL text. A column definition is assembled from type,
 * nullability, default and constraint, and CREATE TABLE and ADD COLUMN share that text, so a
 * column reads the same in a new table and in an upgraded one. Lookups by name walk the lists in
 * order and hand out pointers or references into them, not copies.
 */
#include "data/schema_info.h"

#include "data/field_codec.h"

#include <stdexcept>

namespace {

QString quotedList(const QStringList& names) {
  QStringList parts;
  for (const QString& name : names) parts << quotedIdentifier(name);
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString quotedIdentifier(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString ColumnInfo::sqlType() const {
  switch (type) {
    case FieldType::Text:
      return QStringLiteral("TEXT");
    case FieldType::Double:
      return QStringLiteral("REAL");
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::DateTime:
      return QStringLiteral("INTEGER");
  }
  return {};
}

QString ColumnInfo::constraintSql() const {
  // An automatic key returns at once, so its `unique` flag adds nothing; a primary key is unique
  // anyway. Otherwise the parts add up: a unique boolean "done" gives UNIQUE CHECK ("done" IN (0,
  // 1)).
  if (autoKey) return QStringLiteral("PRIMARY KEY AUTOINCREMENT");
  QStringList parts;
  if (unique) parts << QStringLiteral("UNIQUE");
  if (type == FieldType::Boolean) parts << QStringLiteral("CHECK (%1 IN (0, 1))").arg(quotedIdentifier(name));
  return parts.join(QLatin1Char(' '));
}

const ColumnInfo* TableInfo::column(QStringView sqlName) const {
  for (const ColumnInfo& candidate : columns) {
    if (candidate.name == sqlName) return &candidate;
  }
  return nullptr;
}

bool TableInfo::declaresPrimaryKey() const {
  for (const ColumnInfo& candidate : columns) {
    // One automatic key settles it even when `primaryKey` is filled: its column already says
    // PRIMARY KEY, and SQLite refuses a table with two.
    if (candidate.autoKey) return false;
  }
  return !primaryKey.isEmpty();
}

const TableInfo& schemaTable(QStringView sqlName) {
  for (const TableInfo& table : schemaTables()) {
    if (table.name == sqlName) return table;
  }
  // An unknown name throws instead of giving null, so callers can use the reference unchecked.
  throw std::out_of_range("no table " + sqlName.toString().toStdString() + " in the schema");
}

QString defaultLiteral(const ColumnDefault& value) {
  if (const auto* text = std::get_if<QString>(&value)) {
    QString escaped = *text;
    // Doubling keeps a quote inside the literal: it's becomes 'it''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
  }
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? QStringLiteral("1") : QStringLiteral("0");
  if (const auto* integer = std::get_if<qint64>(&value)) return QString::number(*integer);
  if (const auto* real = std::get_if<double>(&value)) return doubleText(*real);
  return QStringLiteral("NULL");
}

// For an automatic integer key "id" without a default this gives "id" INTEGER NOT NULL PRIMARY KEY
// AUTOINCREMENT.
QString columnDefinitionSql(const ColumnInfo& column) {
  QString sql = quotedIdentifier(column.name) + QLatin1Char(' ') + column.sqlType();
  sql += column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
  if (column.hasDefault()) sql += QStringLiteral(" DEFAULT ") + defaultLiteral(column.defaultValue);
  const QString constraint = column.constraintSql();
  if (!constraint.isEmpty()) sql += QLatin1Char(' ') + constraint;
  return sql;
}

QString createTableSql(const TableInfo& table, int version) {
  QStringList definitions;
  for (const ColumnInfo& column : table.columns) {
    // Version 3 keeps columns with sinceVersion 1 to 3 and leaves out one that joined in 4.
    if (column.sinceVersion <= version) definitions << columnDefinitionSql(column);
  }
  QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedIdentifier(table.name) + QStringLiteral(" (") +
                definitions.join(QStringLiteral(", "));
  // Table constraints come after the last column, where SQLite's grammar wants them.
  if (table.declaresPrimaryKey()) sql += QStringLiteral(", PRIMARY KEY (") + quotedList(table.primaryKey) + QLatin1Char(')');
  for (const QStringList& key : table.uniqueKeys) sql += QStringLiteral(", UNIQUE (") + quotedList(key) + QLatin1Char(')');
  return sql + QStringLiteral(");");
}

QString addColumnSql(const TableInfo& table, const ColumnInfo& column) {
  return QStringLiteral("ALTER TABLE ") + quotedIdentifier(table.name) + QStringLiteral(" ADD COLUMN ") + columnDefinitionSql(column) +
         QLatin1Char(';');
}

QString createIndexSql(const IndexInfo& index) {
  QStringList columns;
  for (const IndexColumn& column : index.columns) {
    columns << (column.descending ? column.name + QStringLiteral(" DESC") : column.name);
  }
  // The three-argument form of arg fills all places in one pass, so a percent sign in a name is
  // not taken for a placeholder. Columns a and b, the second descending, give (a, b DESC).
  return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(index.name, index.table, columns.join(QStringLiteral(", ")));
}
