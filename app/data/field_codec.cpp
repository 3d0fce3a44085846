/*
 * Converts stored SQL values back into record fields and gives doubles and times their text form.
 * Each read goes by the type the value actually has, not by the declared column type, and throws
 * RowReadException when it cannot convert. Times are read through the integer reader, and integers
 * held as text or blob through the string reader, so they share its conversions. NULL leaves the
 * switch and meets the throw after it; readField filters NULL out earlier, so that path serves
 * direct calls.
 */
#include "data/field_codec.h"

#include "data/data_exceptions.h"

#include <charconv>
#include <cmath>

namespace {

[[noreturn]] void throwUnreadable(const QString& table, const ColumnInfo& column, const SqlValue& value) {
  // The four texts are filled in by one arg() call, so a stored value that itself contains "%2" is
  // not expanded.
  throw RowReadException(QStringLiteral("The value %1 in column \"%2\" of \"%3\" cannot be read as %4")
                             .arg(value.debugText(), column.name, table, column.sqlType()));
}

}  // namespace

QString doubleText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // which fits easily in 64 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  // A whole number such as 5 comes out as "5" and becomes "5.0"; "1e+21" already has an exponent
  // and stays as it is.
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

QString dateTimeText(const QDateTime& value) {
  return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Integer division drops toward zero: 1999 ms gives 1 and -1500 ms gives -1. A time written and
// read back therefore loses its milliseconds.
qint64 dateTimeToSeconds(const QDateTime& value) { return value.toMSecsSinceEpoch() / 1000; }

QDateTime dateTimeFromSeconds(qint64 seconds) { return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime); }

void throwNullInNotNullColumn(const QString& table, const ColumnInfo& column) {
  throw RowReadException(
      QStringLiteral("The column \"%1\" of \"%2\" is not nullable but holds NULL").arg(column.name, table));
}

qint64 FieldCodec<qint64>::read(const SqlValue& value, const QString& table, const ColumnInfo& column) {
  switch (value.type()) {
    case SqlValue::Type::Integer:
      return value.integer();
    case SqlValue::Type::Real: {
      const double real = value.real();
      // The limit is 2^63, the first value above the qint64 range. Casting NaN, an infinity or
      // anything that large would be undefined behaviour, so the check must come before the cast.
      if (std::isnan(real) || std::fabs(real) >= 9.2233720368547758e18) throwUnreadable(table, column, value);
      return static_cast<qint64>(std::trunc(real));
    }
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob: {
      bool ok = false;
      // Text has to be a whole number apart from surrounding spaces: " 42 " reads as 42, while
      // "12.5" is refused, although a stored real 12.5 reads as 12.
      const qint64 parsed = FieldCodec<QString>::read(value, table, column).trimmed().toLongLong(&ok);
      if (!ok) throwUnreadable(table, column, value);
      return parsed;
    }
    case SqlValue::Type::Null:
      break;
  }
  throwNullInNotNullColumn(table, column);
}

QString FieldCodec<QString>::read(const SqlValue& value, const QString& table, const ColumnInfo& column) {
  switch (value.type()) {
    case SqlValue::Type::Text:
      return value.text();
    case SqlValue::Type::Integer:
      return QString::number(value.integer());
    case SqlValue::Type::Real:
      return doubleText(value.real());
    case SqlValue::Type::Blob:
      return QString::fromUtf8(value.bytes());
    case SqlValue::Type::Null:
      break;
  }
  throwNullInNotNullColumn(table, column);
}

bool FieldCodec<bool>::read(const SqlValue& value, const QString& table, const ColumnInfo& column) {
  switch (value.type()) {
    case SqlValue::Type::Integer:
      return value.integer() != 0;
    case SqlValue::Type::Real:
      return value.real() != 0.0;
    case SqlValue::Type::Text: {
      bool ok = false;
      const double number = value.text().trimmed().toDouble(&ok);
      // Text that is no number counts as true; "0" and "0.0" are false.
      return !ok || number != 0.0;
    }
    case SqlValue::Type::Blob:
      return true;
    case SqlValue::Type::Null:
      break;
  }
  throwNullInNotNullColumn(table, column);
}

QDateTime FieldCodec<QDateTime>::read(const SqlValue& value, const QString& table, const ColumnInfo& column) {
  // Accepts whatever the integer reader accepts, so seconds stored as text work too, and errors
  // name the same column.
  return dateTimeFromSeconds(FieldCodec<qint64>::read(value, table, column));
}

double FieldCodec<double>::read(const SqlValue& value, const QString& table, const ColumnInfo& column) {
  switch (value.type()) {
    case SqlValue::Type::Real:
      return value.real();
    case SqlValue::Type::Integer:
      // Integers beyond 2^53 may be rounded to the nearest double.
      return static_cast<double>(value.integer());
    case SqlValue::Type::Text: {
      bool ok = false;
      const double parsed = value.text().trimmed().toDouble(&ok);
      if (!ok) throwUnreadable(table, column, value);
      return parsed;
    }
    case SqlValue::Type::Blob:
      // Needs no break, because throwUnreadable never returns.
      throwUnreadable(table, column, value);
    case SqlValue::Type::Null:
      break;
  }
  throwNullInNotNullColumn(table, column);
}
