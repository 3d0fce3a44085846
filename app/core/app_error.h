#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The base of this project's own exceptions: `what()` holds the text in UTF-8 and `message()` gives it
// back as a QString. Each class says whether its text is meant for the user or only for the log; no
// text ever carries a secret.
class AppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}

  QString message() const { return QString::fromUtf8(what()); }
};
