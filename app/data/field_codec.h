#pragma once

#include "data/schema_info.h"
#include "data/sql_value.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// How the five field types of the generated record classes travel: to a bound SQL value, to their text
// form, to JSON, into a hash, and back from a stored value. Optional fields (nullable columns) are
// std::optional of the field type and are empty exactly where SQL holds NULL.

// A double in its shortest round-trip form, always with a fraction or an exponent ("0.0", "1.5",
// "1e+21"); "NaN", "Infinity" and "-Infinity" for the special values.
QString doubleText(double value);

// A point in time as local "yyyy-MM-dd HH:mm:ss.zzz".
QString dateTimeText(const QDateTime& value);

// Stored seconds of a point in time: its milliseconds since the epoch divided by 1000, the remainder
// dropped; and back, as a local time.
qint64 dateTimeToSeconds(const QDateTime& value);
QDateTime dateTimeFromSeconds(qint64 seconds);

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
struct FieldCodec;

template <>
struct FieldCodec<qint64> {
  static SqlValue toSql(qint64 value) { return SqlValue(value); }
  static QString text(qint64 value) { return QString::number(value); }
  static nlohmann::ordered_json json(qint64 value) { return value; }
  static std::size_t hash(qint64 value) { return qHash(value); }
  // An integer as stored; a real truncated toward zero; any other value parsed from its text form.
  static qint64 read(const SqlValue& value, const QString& table, const ColumnInfo& column);
};

template <>
struct FieldCodec<QString> {
  static SqlValue toSql(const QString& value) { return SqlValue(value); }
  static QString text(const QString& value) { return value; }
  static nlohmann::ordered_json json(const QString& value) { return value.toStdString(); }
  static std::size_t hash(const QString& value) { return qHash(value); }
  // The text form of whatever is stored.
  static QString read(const SqlValue& value, const QString& table, const ColumnInfo& column);
};

template <>
struct FieldCodec<bool> {
  static SqlValue toSql(bool value) { return SqlValue(value ? 1 : 0); }
  static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
  static nlohmann::ordered_json json(bool value) { return value; }
  static std::size_t hash(bool value) { return value ? 1U : 0U; }
  // 0 is false, every other value true.
  static bool read(const SqlValue& value, const QString& table, const ColumnInfo& column);
};

template <>
struct FieldCodec<QDateTime> {
  static SqlValue toSql(const QDateTime& value) { return SqlValue(dateTimeToSeconds(value)); }
  static QString text(const QDateTime& value) { return dateTimeText(value); }
  static nlohmann::ordered_json json(const QDateTime& value) { return value.toMSecsSinceEpoch(); }
  static std::size_t hash(const QDateTime& value) { return qHash(value.toMSecsSinceEpoch()); }
  // The stored seconds (read as an integer) times 1000, as a local time.
  static QDateTime read(const SqlValue& value, const QString& table, const ColumnInfo& column);
};

template <>
struct FieldCodec<double> {
  static SqlValue toSql(double value) { return SqlValue(value); }
  static QString text(double value) { return doubleText(value); }
  static nlohmann::ordered_json json(double value) { return value; }
  // 0.0 and -0.0 are equal, so they hash alike.
  static std::size_t hash(double value) { return value == 0.0 ? 0U : qHash(value); }
  static double read(const SqlValue& value, const QString& table, const ColumnInfo& column);
};

template <typename T>
struct FieldCodec<std::optional<T>> {
  static SqlValue toSql(const std::optional<T>& value) { return value ? FieldCodec<T>::toSql(*value) : SqlValue(); }
  static QString text(const std::optional<T>& value) { return value ? FieldCodec<T>::text(*value) : QStringLiteral("null"); }
  static nlohmann::ordered_json json(const std::optional<T>& value) {
    return value ? FieldCodec<T>::json(*value) : nlohmann::ordered_json(nullptr);
  }
  static std::size_t hash(const std::optional<T>& value) { return value ? FieldCodec<T>::hash(*value) : 0x5bd1e995U; }
};

template <typename T>
struct IsOptionalField : std::false_type {};
template <typename T>
struct IsOptionalField<std::optional<T>> : std::true_type {};

// The field type without its optional wrapper.
template <typename T>
struct FieldBase {
  using type = T;
};
template <typename T>
struct FieldBase<std::optional<T>> {
  using type = T;
};

[[noreturn]] void throwNullInNotNullColumn(const QString& table, const ColumnInfo& column);

// Reads the field of column `column` of `table` from a result row. `prefix`, when given, is put with a
// point before the column name (for joined queries). NULL, or a column the result lacks, reads as empty
// for an optional field and fails for any other.
template <typename T>
T readField(const SqlRow& row, const TableInfo& table, std::size_t column, QStringView prefix) {
  const ColumnInfo& info = table.columns[column];
  const SqlValue* value =
      prefix.isEmpty() ? row.find(info.name, column) : row.find(prefix.toString() + QLatin1Char('.') + info.name);
  if constexpr (IsOptionalField<T>::value) {
    if (value == nullptr || value->isNull()) return std::nullopt;
    return FieldCodec<typename T::value_type>::read(*value, table.name, info);
  } else {
    if (value == nullptr || value->isNull()) throwNullInNotNullColumn(table.name, info);
    return FieldCodec<T>::read(*value, table.name, info);
  }
}

// One slot of a companion: absent, or present with a value (a present value of a nullable column may be
// empty). Value(x) and Value.absent() are its text forms.
template <typename T>
class Value {
 public:
  Value() = default;
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
  Value(U&& value) : value_(std::in_place, std::forward<U>(value)) {}

  static Value absent() { return Value(); }
  bool present() const { return value_.has_value(); }
  const T& value() const { return *value_; }

  QString toString() const {
    return present() ? QStringLiteral("Value(") + FieldCodec<T>::text(*value_) + QLatin1Char(')')
                     : QStringLiteral("Value.absent()");
  }

 private:
  std::optional<T> value_;
};

// A companion slot as the generic runtime sees it: field and column name, presence, the value to bind
// and the value's text form.
struct CompanionSlot {
  QString field;
  QString column;
  bool present = false;
  bool empty = false;  // present, and holding no value
  SqlValue sqlValue;
  QString text;        // the slot's text form: "Value(...)" or "Value.absent()"
};

template <typename T>
CompanionSlot companionSlot(QString field, QString column, const Value<T>& value) {
  CompanionSlot slot;
  slot.field = std::move(field);
  slot.column = std::move(column);
  slot.present = value.present();
  if (slot.present) {
    if constexpr (IsOptionalField<T>::value) slot.empty = !value.value().has_value();
    slot.sqlValue = FieldCodec<T>::toSql(value.value());
  }
  slot.text = value.toString();
  return slot;
}
