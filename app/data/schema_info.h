#pragma once

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// The runtime description of the schema, generated from app/data/schema_description.py: every table
// and column with the version it joined, the keys, and the indices. The database builds its CREATE
// TABLE, ALTER TABLE and CREATE INDEX statements from it; the table classes validate and map rows by it.

inline constexpr int kSchemaVersion = 9;

// The five field types and their SQL form: integer and point in time (whole Unix seconds) and boolean
// (0 or 1) are INTEGER, text is TEXT, double is REAL.
enum class FieldType { Integer, Text, Boolean, DateTime, Double };

// A column default: none, or an integer, double, text or boolean value.
using ColumnDefault = std::variant<std::monostate, qint64, double, QString, bool>;

struct ColumnInfo {
  QString name;   // SQL name, snake case
  QString field;  // field name, lower camel case
  FieldType type = FieldType::Integer;
  bool nullable = false;
  ColumnDefault defaultValue;
  bool autoKey = false;           // INTEGER PRIMARY KEY AUTOINCREMENT
  bool unique = false;            // a UNIQUE constraint on this column alone
  bool requiredOnInsert = false;  // an insert must give it
  int sinceVersion = 1;           // the schema version that added it

  bool hasDefault() const { return !std::holds_alternative<std::monostate>(defaultValue); }
  QString sqlType() const;
  // The column constraint: "PRIMARY KEY AUTOINCREMENT", "UNIQUE", a boolean's CHECK, or empty.
  QString constraintSql() const;
};

struct TableInfo {
  QString name;      // SQL name
  QString rowClass;  // row class name
  QString getter;    // getter of the database, lower camel case
  int sinceVersion = 1;
  bool hasCompanion = false;
  std::vector<ColumnInfo> columns;  // in column order
  QStringList primaryKey;           // the key columns (the automatic key, or the declared key)
  std::vector<QStringList> uniqueKeys;  // UNIQUE constraints over several columns

  const ColumnInfo* column(QStringView sqlName) const;
  // True when no column is an automatic key, so the key is declared as a table constraint.
  bool declaresPrimaryKey() const;
};

struct IndexColumn {
  QString name;
  bool descending = false;
};

struct IndexInfo {
  QString name;
  QString table;
  std::vector<IndexColumn> columns;
  int upgradeStep = 0;  // the upgrade step that also creates it; 0 when only a new file gets it
};

// The 33 tables in creation order, and the seven indices in creation order.
const std::vector<TableInfo>& schemaTables();
const std::vector<IndexInfo>& schemaIndices();
const TableInfo& schemaTable(QStringView sqlName);

// A schema name (table, column, index) in double quotes, as the statements write it.
QString quotedIdentifier(const QString& name);

// A default as an SQL literal: text in single quotes with quotes doubled, a boolean as 1 or 0, a number
// in decimal form (a double always with a fraction or exponent, "0.0").
QString defaultLiteral(const ColumnDefault& value);

// "\"name\" TYPE NOT NULL DEFAULT x CONSTRAINT", as a column definition of CREATE TABLE or ADD COLUMN.
QString columnDefinitionSql(const ColumnInfo& column);

// CREATE TABLE IF NOT EXISTS for the table as it stood at `version` (columns added later left out).
QString createTableSql(const TableInfo& table, int version = kSchemaVersion);

// ALTER TABLE ... ADD COLUMN with the column's current definition.
QString addColumnSql(const TableInfo& table, const ColumnInfo& column);

// CREATE INDEX IF NOT EXISTS name ON table (col, col DESC).
QString createIndexSql(const IndexInfo& index);
