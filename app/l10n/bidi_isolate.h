#pragma once

#include <QString>

namespace l10n {

// `text` between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069) when it holds a
// letter of some direction, else unchanged. A right-to-left message puts its text arguments through
// this, so a Latin error text, title or model name keeps its own direction and leaves the punctuation
// around it in place; numbers and empty arguments stay bare (digits are placed right on their own).
QString bidiIsolated(const QString& text);

// A text from outside (a course name, a lecture or material title, a file name, a professor's name, a
// model's answer) as the screens show it: without the explicit directional formatting characters
// (LEFT-TO-RIGHT and RIGHT-TO-LEFT EMBEDDING and OVERRIDE, POP DIRECTIONAL FORMATTING, U+202A to U+202E,
// and the isolates LRI, RLI, FSI and PDI, U+2066 to U+2069), so that it reads in the order it is stored
// and cannot reorder itself or the text after it ("report", U+202E, "gnp.exe" shows as "reportgnp.exe",
// not "reportexe.png"). Letters keep their own direction. The stored text stays as it is; QML reaches this
// as `L10n.displayText(text)`.
QString displayText(const QString& text);

}  // namespace l10n
