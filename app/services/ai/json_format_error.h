#pragma once

#include <stdexcept>
#include <string>

// A JSON value of the wrong type where a record expects another (a number where a text belongs, an
// object where a list belongs). Missing keys are never this error.
class JsonFormatError : public std::runtime_error {
 public:
  explicit JsonFormatError(const std::string& what) : std::runtime_error(what) {}
};
