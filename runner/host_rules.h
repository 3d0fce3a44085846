#pragma once

// Rules of the host program that do not depend on the windowing system, shared by the Linux host and
// the Win32 window code (runner/windows/) and tested on both. Nothing here includes a platform header.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host_rules {

// The window every host opens: its title and its origin and size in logical units (96 DPI).
inline constexpr char kWindowTitle[] = "Tallowin";
inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

// The longest text, in UTF-16 code units, that `utf8FromUtf16` converts; the rest is left out.
inline constexpr std::size_t kMaxUtf16Units = 32767;

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Scales a window rectangle given in logical units to a monitor of `dpi` dots per inch: every value is
// multiplied by dpi / 96 and cut toward zero.
WindowRect scaledWindowRect(int x, int y, int width, int height, unsigned dpi);

// Chooses the title-bar look from the system's "AppsUseLightTheme" value: none when the value could not
// be read (the title bar keeps its present look), true (dark) for 0, false (light) for anything else.
std::optional<bool> titleBarDark(std::optional<std::uint32_t> appsUseLightTheme);

// Converts a NUL-terminated UTF-16 text to UTF-8. At most kMaxUtf16Units code units up to the terminator
// are read. A missing or empty input, or one holding an unpaired surrogate within the units read, gives
// the empty text.
std::string utf8FromUtf16(const char16_t* text);

// The UTF-8 arguments after the program name (argv[0]) of a split UTF-16 command line, in order. An
// argument that cannot be converted stays in the list as an empty entry.
std::vector<std::string> argumentsAfterProgramName(int argc, const char16_t* const* argv);

}  // namespace host_rules
