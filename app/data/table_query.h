#pragma once

#include "data/field_codec.h"
#include "data/schema_info.h"
#include "data/sql_value.h"

#include <initializer_list>
#include <optional>
#include <ranges>
#include <vector>

// A filter over the columns of one table: SQL text made only of quoted column names, operators and
// placeholders, with the values as bound arguments. Terms: a column equal to a value, IS NULL,
// IS NOT NULL, IN a list; and AND of such terms. Only column objects make filters, so the text never
// holds anything but the schema's names.
template <typename T>
class TableColumn;

class SqlFilter {
 public:
  const QString& sql() const { return sql_; }
  const std::vector<SqlValue>& args() const { return args_; }

  friend SqlFilter operator&&(const SqlFilter& left, const SqlFilter& right) {
    std::vector<SqlValue> args = left.args_;
    args.insert(args.end(), right.args_.begin(), right.args_.end());
    return SqlFilter(left.sql_ + QStringLiteral(" AND ") + right.sql_, std::move(args));
  }

 private:
  template <typename T>
  friend class TableColumn;
  SqlFilter(QString sql, std::vector<SqlValue> args) : sql_(std::move(sql)), args_(std::move(args)) {}

  QString sql_;
  std::vector<SqlValue> args_;
};

struct OrderingTerm {
  QString column;
  bool descending = false;
};

// A select over one table: optional filter, ordering terms in order, optional row limit. Built by
// chaining, without braced lists (GCC 12 cannot compile a braced list in a statement that co_awaits;
// docs/toolchain-notes.md):
//   table.select(SelectQuery(t.workspaceId.equals(id) && t.deletedAt.isNull()).orderBy(t.createdAt.desc()))
class SelectQuery {
 public:
  SelectQuery() = default;
  SelectQuery(SqlFilter where) : where_(std::move(where)) {}

  SelectQuery where(SqlFilter filter) const {
    SelectQuery query = *this;
    query.where_ = std::move(filter);
    return query;
  }
  template <typename... Terms>
  SelectQuery orderBy(Terms... terms) const {
    SelectQuery query = *this;
    (query.orderBy_.push_back(std::move(terms)), ...);
    return query;
  }
  SelectQuery limit(qint64 rows) const {
    SelectQuery query = *this;
    query.limit_ = rows;
    return query;
  }

  const std::optional<SqlFilter>& filter() const { return where_; }
  const std::vector<OrderingTerm>& ordering() const { return orderBy_; }
  const std::optional<qint64>& rowLimit() const { return limit_; }

 private:
  std::optional<SqlFilter> where_;
  std::vector<OrderingTerm> orderBy_;
  std::optional<qint64> limit_;
};

// A typed column object of a table class; queries name columns through it. T is the field type
// (std::optional<...> for a nullable column); values compare as the base type.
template <typename T>
class TableColumn {
 public:
  using Field = T;
  using Base = typename FieldBase<T>::type;

  explicit TableColumn(const ColumnInfo& info) : info_(&info) {}

  const ColumnInfo& info() const { return *info_; }
  const QString& name() const { return info_->name; }

  SqlFilter equals(const Base& value) const {
    return SqlFilter(quotedName() + QStringLiteral(" = ?"), {FieldCodec<Base>::toSql(value)});
  }
  SqlFilter isNull() const { return SqlFilter(quotedName() + QStringLiteral(" IS NULL"), {}); }
  SqlFilter isNotNull() const { return SqlFilter(quotedName() + QStringLiteral(" IS NOT NULL"), {}); }

  template <std::ranges::input_range Range>
  SqlFilter isIn(const Range& values) const {
    std::vector<SqlValue> args;
    QStringList marks;
    for (const auto& value : values) {
      args.push_back(FieldCodec<Base>::toSql(static_cast<Base>(value)));
      marks << QStringLiteral("?");
    }
    return SqlFilter(quotedName() + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                     std::move(args));
  }
  SqlFilter isIn(std::initializer_list<Base> values) const { return isIn(std::vector<Base>(values)); }

  OrderingTerm asc() const { return {info_->name, false}; }
  OrderingTerm desc() const { return {info_->name, true}; }

 private:
  QString quotedName() const { return quotedIdentifier(info_->name); }

  const ColumnInfo* info_;
};
