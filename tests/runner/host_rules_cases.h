#pragma once

// Case tables of the host rules, shared by the native tests (host_rules_test.cpp) and the Windows build
// of the same checks (windows/host_rules_check.cpp, run under wine). Plain data: no test framework here.

#include "host_rules.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host_rules_cases {

struct ScaleCase {
  const char* name;
  int x, y, width, height;
  unsigned dpi;
  host_rules::WindowRect expected;
};

inline const std::vector<ScaleCase>& scaleCases() {
  static const std::vector<ScaleCase> cases = {
      {"96 dpi keeps logical units", 10, 10, 1280, 720, 96, {10, 10, 1280, 720}},
      {"120 dpi cuts 12.5 to 12", 10, 10, 1280, 720, 120, {12, 12, 1600, 900}},
      {"144 dpi scales by 1.5", 10, 10, 1280, 720, 144, {15, 15, 1920, 1080}},
      {"168 dpi cuts 17.5 to 17", 10, 10, 1280, 720, 168, {17, 17, 2240, 1260}},
      // A monitor left of and above the primary one: cut toward zero, not down.
      {"negative origin cuts toward zero", -10, -10, 1280, 720, 120, {-12, -12, 1600, 900}},
  };
  return cases;
}

struct ThemeCase {
  const char* name;
  std::optional<std::uint32_t> appsUseLightTheme;
  std::optional<bool> expectedDark;
};

inline const std::vector<ThemeCase>& themeCases() {
  static const std::vector<ThemeCase> cases = {
      {"unreadable keeps the look", std::nullopt, std::nullopt},
      {"0 is dark", 0u, true},
      {"1 is light", 1u, false},
      {"2 is light", 2u, false},
  };
  return cases;
}

struct Utf16Case {
  std::string name;
  bool absent = false;  // the input pointer is null
  std::u16string input;
  std::string expected;
};

// `count` letters "a" followed by `tail` (built by appending: see docs/toolchain-notes.md, g++ 12 warnings).
inline std::u16string lettersThen(std::size_t count, std::u16string_view tail) {
  std::u16string text;
  text.reserve(count + tail.size());
  text.append(count, u'a');
  text.append(tail);
  return text;
}

inline std::vector<Utf16Case> utf16Cases() {
  const std::size_t limit = host_rules::kMaxUtf16Units;
  const std::u16string pair = u"\U0001F600";
  const std::string pairUtf8 = "\xf0\x9f\x98\x80";
  std::vector<Utf16Case> cases;
  const auto add = [&cases](std::string name, std::u16string input, std::string expected) {
    cases.push_back(Utf16Case{std::move(name), false, std::move(input), std::move(expected)});
  };
  cases.push_back(Utf16Case{"absent", true, {}, {}});
  add("empty", u"", "");
  add("ascii", u"plain", "plain");
  add("two-byte letter", u"\u00e9", "\xc3\xa9");
  add("three-byte letter", u"\u4e2d", "\xe4\xb8\xad");
  add("surrogate pair", pair, pairUtf8);
  add("lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "");
  add("lone low surrogate", std::u16string{u'a', char16_t(0xDC00), u'b'}, "");
  add("high surrogate at the end", std::u16string{u'a', char16_t(0xDBFF)}, "");
  add("swapped pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "");
  add("32,767 units convert whole", lettersThen(limit, u""), std::string(limit, 'a'));
  add("32,768 units lose the last", lettersThen(limit + 1, u""), std::string(limit, 'a'));
  // The limit falls between the two halves of a pair: the high half is read alone, so it is unpaired.
  add("32,768 units with the cut inside a pair", lettersThen(limit - 1, pair), "");
  // The same pair one unit earlier fits.
  add("32,767 units ending in a pair", lettersThen(limit - 2, pair), std::string(limit - 2, 'a') + pairUtf8);
  return cases;
}

struct ArgumentsCase {
  std::string name;
  std::vector<std::u16string> argv;  // argv[0] is the program name
  std::vector<std::string> expected;
};

inline std::vector<ArgumentsCase> argumentsCases() {
  const std::u16string loneHigh{u'x', char16_t(0xD800)};
  return {
      {"no arguments", {u"penwick.exe"}, {}},
      {"plain, letter and text with a blank",
       {u"penwick.exe", u"plain", u"\u00e9", u"with blank"},
       {"plain", "\xc3\xa9", "with blank"}},
      {"an unconvertible argument stays as an empty entry",
       {u"penwick.exe", u"plain", loneHigh, u"with blank"},
       {"plain", "", "with blank"}},
      {"an empty argument stays", {u"penwick.exe", u"", u"z"}, {"", "z"}},
  };
}

// Runs argumentsAfterProgramName over a case's argv.
inline std::vector<std::string> argumentsOf(const ArgumentsCase& testCase) {
  std::vector<const char16_t*> argv;
  for (const std::u16string& argument : testCase.argv) argv.push_back(argument.c_str());
  return host_rules::argumentsAfterProgramName(static_cast<int>(argv.size()), argv.data());
}

}  // namespace host_rules_cases
