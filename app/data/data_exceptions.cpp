#include "data/data_exceptions.h"

DataException::DataException(const QString& message) : std::runtime_error(message.toStdString()) {}

SqlException::SqlException(int code, int extendedCode, const QString& message)
    : DataException(message), code_(code), extendedCode_(extendedCode) {}
