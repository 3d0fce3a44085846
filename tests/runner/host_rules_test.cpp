// The host rules shared by the Linux and the Win32 host, over the case tables in host_rules_cases.h
// (the Windows build runs the same tables under wine).

#include "host_rules.h"
#include "runner/host_rules_cases.h"

#include <gtest/gtest.h>

#include <ostream>

namespace host_rules {
// Walks each case table row by row; SCOPED_TRACE names the row, and EXPECT lets the remaining rows
// run after a failure. PrintTo must stay in WindowRect's namespace, where gtest finds it by
// argument-dependent lookup to print readable rectangles.
void PrintTo(const WindowRect& rect, std::ostream* out) {
  *out << "(" << rect.x << ", " << rect.y << ") " << rect.width << " x " << rect.height;
}
}  // namespace host_rules

using host_rules_cases::ArgumentsCase;
using host_rules_cases::argumentsCases;
using host_rules_cases::argumentsOf;
using host_rules_cases::ScaleCase;
using host_rules_cases::scaleCases;
using host_rules_cases::ThemeCase;
using host_rules_cases::themeCases;
using host_rules_cases::Utf16Case;
using host_rules_cases::utf16Cases;

TEST(HostRules, ScalesTheWindowRectangleByDpiCuttingTowardZero) {
  for (const ScaleCase& c : scaleCases()) {
    SCOPED_TRACE(c.name);
    // At 120 dpi the factor is 1.25: -10 gives -12.5 and must become -12, where rounding down
    // would give -13.
    EXPECT_EQ(host_rules::scaledWindowRect(c.x, c.y, c.width, c.height, c.dpi), c.expected);
  }
}

TEST(HostRules, ChoosesTheTitleBarLookFromTheThemeValue) {
  for (const ThemeCase& c : themeCases()) {
    SCOPED_TRACE(c.name);
    // Compares optionals, so an empty result differs from false.
    EXPECT_EQ(host_rules::titleBarDark(c.appsUseLightTheme), c.expectedDark);
  }
}

TEST(HostRules, ConvertsUtf16ToUtf8WithinTheLimitAndRejectsUnpairedSurrogates) {
  for (const Utf16Case& c : utf16Cases()) {
    SCOPED_TRACE(c.name);
    const std::string converted = host_rules::utf8FromUtf16(c.absent ? nullptr : c.input.c_str());
    EXPECT_EQ(converted.size(), c.expected.size());
    // EXPECT_TRUE keeps texts of up to 32,767 letters out of the failure message; the size check
    // above still reports both lengths.
    EXPECT_TRUE(converted == c.expected);
  }
}

TEST(HostRules, KeepsOneEntryPerArgumentAfterTheProgramName) {
  for (const ArgumentsCase& c : argumentsCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(argumentsOf(c), c.expected);
  }
  // With no program name to skip, the null array must not be read.
  EXPECT_TRUE(host_rules::argumentsAfterProgramName(0, nullptr).empty());
}
