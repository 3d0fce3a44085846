#pragma once

#include <nlohmann/json.hpp>

// The answer to a request for a verification code: how many seconds to wait before offering to send
// another one.
struct CodeSent {
  static constexpr int kDefaultResendAfterSeconds = 60;

  int resendAfter = kDefaultResendAfterSeconds;

  // "resend_after" of the reply's data: a number is truncated to whole seconds; a missing or null one
  // (or any other value) gives 60.
  static CodeSent fromData(const nlohmann::ordered_json& data);

  friend bool operator==(const CodeSent&, const CodeSent&) = default;
};
