#pragma once

#include <QString>

// The Material icon fonts the widgets draw their icons with (`AppIcon`): the filled and the outlined
// face, shipped under assets/fonts/ beside the application library.
namespace icon_fonts {

inline constexpr char kFilledFamily[] = "Material Icons";
inline constexpr char kOutlinedFamily[] = "Material Icons Outlined";

// Adds both fonts to the application's font database once per process; later calls return the first
// result. False (after a "[screen]" warning per missing font) when a font file is missing or unreadable:
// the icons then show as their names.
bool install(const QString& fontsFolder);

}  // namespace icon_fonts
