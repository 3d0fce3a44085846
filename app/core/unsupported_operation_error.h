#pragma once

#include <QString>

#include <stdexcept>

// An operation that this platform does not offer. The message is meant for the user.
class UnsupportedOperationError : public std::logic_error {
 public:
  explicit UnsupportedOperationError(const QString& message) : std::logic_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};
