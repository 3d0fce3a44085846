#include "services/account/code_sent.h"

#include <algorithm>
#include <cmath>
#include <limits>

CodeSent CodeSent::fromData(const nlohmann::ordered_json& data) {
  CodeSent sent;
  if (!data.is_object()) return sent;
  const auto it = data.find("resend_after");
  if (it == data.end() || !it->is_number()) return sent;
  // Truncated towards zero and kept within an int, so a huge or fractional value cannot overflow.
  const double seconds = std::trunc(it->get<double>());
  if (std::isnan(seconds)) return sent;
  sent.resendAfter = static_cast<int>(std::clamp(seconds, static_cast<double>(std::numeric_limits<int>::min()),
                                                 static_cast<double>(std::numeric_limits<int>::max())));
  return sent;
}
