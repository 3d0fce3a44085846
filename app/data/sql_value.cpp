/*
 * Tells which kind of value is stored, prints it for messages, and finds result values by column
 * name. Name lookups compare exactly, from the first column on, and report a missing name as -1 or
 * nullptr.
 */
#include "data/sql_value.h"

SqlValue SqlValue::blob(QByteArray bytes) {
  SqlValue value;
  value.storage_ = std::move(bytes);
  return value;
}

SqlValue::Type SqlValue::type() const {
  // The numbers are positions in the variant of `storage_`, so both must change together.
  switch (storage_.index()) {
    case 1:
      return Type::Integer;
    case 2:
      return Type::Real;
    case 3:
      return Type::Text;
    case 4:
      return Type::Blob;
    default:
      return Type::Null;
  }
}

QString SqlValue::debugText() const {
  switch (type()) {
    case Type::Null:
      return QStringLiteral("NULL");
    case Type::Integer:
      return QString::number(integer());
    case Type::Real:
      // Seventeen significant digits are enough to tell any two doubles apart.
      return QString::number(real(), 'g', 17);
    case Type::Text:
      return QLatin1Char('"') + text() + QLatin1Char('"');
    case Type::Blob:
      return QStringLiteral("<blob of %1 bytes>").arg(bytes().size());
  }
  return {};
}

qsizetype SqlResult::columnIndex(QStringView name) const {
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  return -1;
}

const SqlValue* SqlRow::find(QStringView column) const {
  for (qsizetype i = 0; i < columns_->size(); ++i) {
    if ((*columns_)[i] == column) return &values_[i];
  }
  return nullptr;
}

const SqlValue* SqlRow::find(QStringView column, std::size_t likely) const {
  // A wrong or too large hint costs only the full search below.
  if (likely < static_cast<std::size_t>(columns_->size()) && (*columns_)[static_cast<qsizetype>(likely)] == column) {
    return &values_[likely];
  }
  return find(column);
}
