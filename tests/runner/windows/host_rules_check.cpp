// The host rules' case tables built for Windows, plus a comparison of utf8FromUtf16 with the system's own
// conversion (WideCharToMultiByte with WC_ERR_INVALID_CHARS) on generated texts. Run under wine by
// wine_smoke.sh; prints each failure and ends with 1 when there was one.

#include "host_rules.h"
#include "runner/host_rules_cases.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

using namespace host_rules_cases;

namespace {

int gFailures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  ++gFailures;
  std::printf("FAILED: %s\n", what.c_str());
}

// What the system makes of a text: measured up to the terminator, at most the limit, then converted with
// unpaired surrogates treated as an error (0 bytes).
std::string systemUtf8(const std::u16string& text) {
  const int length = static_cast<int>(std::min(text.size(), host_rules::kMaxUtf16Units));
  const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, out.data(), bytes, nullptr, nullptr) == 0) {
    return {};
  }
  return out;
}

// Texts that mix ASCII, two- and three-byte letters, surrogate pairs and unpaired halves; every tenth
// one is long enough to reach the limit.
std::u16string generatedText(std::mt19937& random, int index) {
  std::uniform_int_distribution<int> kind(0, 99);
  const std::size_t length = index % 10 == 9 ? host_rules::kMaxUtf16Units - 3 + static_cast<std::size_t>(random() % 6)
                                             : static_cast<std::size_t>(random() % 24);
  std::u16string text;
  while (text.size() < length) {
    const int k = kind(random);
    if (k < 40) {
      text.push_back(static_cast<char16_t>(0x20 + random() % 0x5F));
    } else if (k < 60) {
      text.push_back(static_cast<char16_t>(0x80 + random() % 0x780));
    } else if (k < 80) {
      char16_t unit = static_cast<char16_t>(0x800 + random() % 0xF7FF);
      if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0x4E2D;
      text.push_back(unit);
    } else if (k < 96) {
      text.push_back(static_cast<char16_t>(0xD800 + random() % 0x400));
      text.push_back(static_cast<char16_t>(0xDC00 + random() % 0x400));
    } else if (k < 98) {
      text.push_back(static_cast<char16_t>(0xD800 + random() % 0x400));  // unpaired high half
    } else {
      text.push_back(static_cast<char16_t>(0xDC00 + random() % 0x400));  // unpaired low half
    }
  }
  return text;
}

}  // namespace

int main() {
  for (const ScaleCase& c : scaleCases()) {
    check(host_rules::scaledWindowRect(c.x, c.y, c.width, c.height, c.dpi) == c.expected,
          std::string("scale: ") + c.name);
  }
  for (const ThemeCase& c : themeCases()) {
    check(host_rules::titleBarDark(c.appsUseLightTheme) == c.expectedDark, std::string("theme: ") + c.name);
  }
  for (const Utf16Case& c : utf16Cases()) {
    check(host_rules::utf8FromUtf16(c.absent ? nullptr : c.input.c_str()) == c.expected, "utf-16: " + c.name);
    // Where the table says what the system says, the system must agree with it too.
    if (!c.absent) check(systemUtf8(c.input) == c.expected, "system on utf-16 case: " + c.name);
  }
  for (const ArgumentsCase& c : argumentsCases()) check(argumentsOf(c) == c.expected, "arguments: " + c.name);

  std::mt19937 random(20261214);
  int generated = 0;
  int rejected = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::u16string text = generatedText(random, i);
    const std::string expected = systemUtf8(text);
    if (expected.empty() && !text.empty()) ++rejected;
    check(host_rules::utf8FromUtf16(text.c_str()) == expected, "generated text " + std::to_string(i));
    ++generated;
  }
  // The generator must reach both sides: texts the system converts and texts it rejects.
  check(rejected > 100 && rejected < generated - 100, "generated texts cover both outcomes (" +
                                                          std::to_string(rejected) + " rejected)");

  std::printf("host rules on Windows: %d failure(s), %d generated texts (%d rejected by the system)\n", gFailures,
              generated, rejected);
  return gFailures == 0 ? 0 : 1;
}
