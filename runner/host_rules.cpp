#include "host_rules.h"

namespace host_rules {

namespace {

constexpr bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A logical value times dpi / 96, cut toward zero. Computed in integers: the product of two ints fits in
// 64 bits and integer division truncates toward zero for negative origins too, exactly as the real
// quotient would be cut.
int scaled(int value, unsigned dpi) {
  return static_cast<int>(static_cast<std::int64_t>(value) * static_cast<std::int64_t>(dpi) / 96);
}

void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi) {
  return {scaled(x, dpi), scaled(y, dpi), scaled(width, dpi), scaled(height, dpi)};
}

std::optional<bool> titleBarDark(std::optional<std::uint32_t> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return *appsUseLightTheme == 0;
}

std::string utf8FromUtf16(const char16_t* text) {
  if (text == nullptr) return {};
  std::size_t length = 0;
  while (length < kMaxUtf16Units && text[length] != u'\0') ++length;

  std::string out;
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit)) {
      // A pair must be complete within the units read; a high surrogate cut off by the limit is unpaired.
      if (i + 1 >= length || !isLowSurrogate(text[i + 1])) return {};
      const std::uint32_t codePoint = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                                      (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      appendUtf8(out, codePoint);
      ++i;
    } else if (isLowSurrogate(unit)) {
      return {};
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::vector<std::string> argumentsAfterProgramName(int argc, const char16_t* const* argv) {
  std::vector<std::string> arguments;
  if (argv == nullptr || argc <= 1) return arguments;
  arguments.reserve(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) arguments.push_back(utf8FromUtf16(argv[i]));
  return arguments;
}

}  // namespace host_rules
