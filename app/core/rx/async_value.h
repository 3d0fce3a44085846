#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace rx {

// The text of an exception for display: what() of a std::exception (read as UTF-8), else a generic text.
QString errorText(const std::exception_ptr& error);

// The state of a value that arrives asynchronously: loading, data or error. While a value is loaded
// again, the previous data stays available (isLoading() and hasValue() are both true), and an error
// keeps the data that was there before it, so a screen can keep showing it.
template <typename T>
class AsyncValue {
 public:
  AsyncValue() = default;  // loading, no data

  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue result;
    result.value_.emplace(std::move(value));
    result.loading_ = false;
    return result;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue result;
    result.error_ = std::move(error);
    result.loading_ = false;
    return result;
  }

  // Loading again, keeping the data (and only the data) of this value.
  AsyncValue reloading() const {
    AsyncValue result;
    result.value_ = value_;
    return result;
  }
  // An error that keeps the data of `previous`.
  static AsyncValue errorAfter(std::exception_ptr error, const AsyncValue& previous) {
    AsyncValue result = AsyncValue::error(std::move(error));
    result.value_ = previous.value_;
    return result;
  }

  bool isLoading() const { return loading_; }
  bool hasValue() const { return value_.has_value(); }
  bool hasError() const { return error_ != nullptr; }

  // The data; throws std::logic_error when there is none (check hasValue() first).
  const T& value() const {
    if (!value_.has_value()) throw std::logic_error("AsyncValue has no data");
    return *value_;
  }
  const T* valueOrNull() const { return value_.has_value() ? &*value_ : nullptr; }
  const std::exception_ptr& error() const { return error_; }
  QString errorMessage() const { return error_ ? errorText(error_) : QString(); }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    requires std::equality_comparable<T>
  {
    return a.loading_ == b.loading_ && a.error_ == b.error_ && a.value_ == b.value_;
  }

 private:
  std::optional<T> value_;
  std::exception_ptr error_;
  bool loading_ = true;
};

}  // namespace rx
