#pragma once

#include <QByteArray>

#include <optional>

namespace test_support {

// Sets (or unsets, with nullopt) an environment variable for the life of the guard, then restores it.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
    if (value.has_value()) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~EnvGuard() {
    if (previous_.has_value()) {
      qputenv(name_, *previous_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<QByteArray> previous_;
};

// The platform locale as AppLocale::platform() reads it on Linux (LC_ALL wins over the others).
class PlatformLocaleGuard {
 public:
  explicit PlatformLocaleGuard(const QByteArray& posixName) : lcAll_("LC_ALL", posixName) {}

 private:
  EnvGuard lcAll_;
};

}  // namespace test_support
