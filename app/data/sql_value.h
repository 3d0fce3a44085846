#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <variant>
#include <vector>

// One value as SQLite stores it: NULL, a 64-bit integer, a double, a text or a blob. Statements carry
// their arguments as SqlValues and bind each by its type; results come back the same way.
class SqlValue {
 public:
  enum class Type { Null, Integer, Real, Text, Blob };

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  // Integers of any width; a bool is stored as 1 or 0.
  template <std::integral I>
  SqlValue(I value) : storage_(static_cast<qint64>(value)) {}
  SqlValue(double value) : storage_(value) {}
  SqlValue(QString text) : storage_(std::move(text)) {}
  SqlValue(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
  static SqlValue blob(QByteArray bytes);

  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  qint64 integer() const { return std::get<qint64>(storage_); }
  double real() const { return std::get<double>(storage_); }
  const QString& text() const { return std::get<QString>(storage_); }
  const QByteArray& bytes() const { return std::get<QByteArray>(storage_); }

  // For messages and tests: NULL, the number, or the text in double quotes.
  QString debugText() const;

  friend bool operator==(const SqlValue&, const SqlValue&) = default;

 private:
  std::variant<std::monostate, qint64, double, QString, QByteArray> storage_;
};

// One SQL statement with its bound arguments. The text comes from the schema and the table classes,
// never from data: every value travels as an argument.
struct SqlStatement {
  QString sql;
  std::vector<SqlValue> args;
};

// What one statement produced: the result columns and rows (for a query), the rows changed and the
// last inserted row id (for a write).
struct SqlResult {
  QStringList columns;
  std::vector<std::vector<SqlValue>> rows;
  qint64 changes = 0;
  qint64 lastInsertRowId = 0;

  // The position of a result column by name, -1 when the result has none of that name.
  qsizetype columnIndex(QStringView name) const;
};

// A view of one result row: its column names and its values, in the same order; valid while both live.
// A row of a SqlResult, or the row a query is on while its rows are handed out one by one.
class SqlRow {
 public:
  SqlRow(const SqlResult& result, std::size_t index) : columns_(&result.columns), values_(result.rows[index].data()) {}
  SqlRow(const QStringList& columns, const std::vector<SqlValue>& values) : columns_(&columns), values_(values.data()) {}
  // The value under a column name, or nullptr when the result has no such column.
  const SqlValue* find(QStringView column) const;
  // The same, looking first at position `likely` (where a table's own select puts the column), so that
  // mapping the rows of a long result costs one comparison per field.
  const SqlValue* find(QStringView column, std::size_t likely) const;

 private:
  const QStringList* columns_;
  const SqlValue* values_;
};
