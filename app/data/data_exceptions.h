#pragma once

#include "core/app_error.h"

#include <QString>

#include <stdexcept>

// Failures of the local database layer. what() gives the message as UTF-8; message() the same text.
class DataException : public AppError {
 public:
  explicit DataException(const QString& message);
};

// SQLite refused a statement (a violated constraint, a syntax error, a file that cannot be opened ...).
class SqlException : public DataException {
 public:
  SqlException(int code, int extendedCode, const QString& message);
  int code() const { return code_; }                  // the primary result code, e.g. SQLITE_CONSTRAINT
  int extendedCode() const { return extendedCode_; }  // e.g. SQLITE_CONSTRAINT_UNIQUE

 private:
  int code_;
  int extendedCode_;
};

// A companion failed validation before any statement was sent. The message lists every failing field.
class InvalidDataException : public DataException {
 public:
  using DataException::DataException;
  // The error's own text form: "InvalidDataException: " followed by the message.
  QString toString() const { return QStringLiteral("InvalidDataException: ") + message(); }
};

// A stored value could not be read into its field (NULL in a NOT NULL column, text that is no number),
// or a query meant to give exactly one row gave another number of rows.
class RowReadException : public DataException {
 public:
  using DataException::DataException;
};
