#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest print a QString as readable UTF-8 in failure messages. Part of the test target's
// precompiled header, so every test file sees it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
