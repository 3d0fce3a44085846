#pragma once

#include "core/app_error.h"

#include <stdexcept>
#include <string>

// A JSON value of the wrong type where a record expects another (a number where a text belongs, an
// object where a list belongs). Missing keys are never this error.
class JsonFormatError : public AppError {
 public:
  explicit JsonFormatError(const std::string& what) : AppError(what) {}
};
