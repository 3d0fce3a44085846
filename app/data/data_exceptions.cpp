/*
 * Constructors that pass the message up to AppError; SqlException also keeps both codes.
 */
#include "data/data_exceptions.h"

DataException::DataException(const QString& message) : AppError(message) {}

SqlException::SqlException(int code, int extendedCode, const QString& message)
    : DataException(message), code_(code), extendedCode_(extendedCode) {}
