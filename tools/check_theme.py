#!/usr/bin/env python3
"""Checks that the screens of app/features/ take their colours and font sizes from the theme.

A screen's QML names a role of `AppTheme` (`AppTheme.textSecondary`, `AppTheme.bodyMedium`) instead of
writing a colour as a hex literal ("#6B7280") or a font size as a number (`font.pixelSize: 13`,
`font.pointSize`, also inside a `font { }` group or `Qt.font({...})`), so that the look is set in one
place (app/core/app_theme.cpp). Comments are not read, nor strings for a font size (tools/source_text.py).

Prints one line per literal found and exits with 1 when there is one.
Usage: check_theme.py [--root DIR]
"""

import re
import sys
from pathlib import Path

import checker_cli
import source_text

HEX_COLOUR = re.compile(r"""["']#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})["']""")
# A font size binding: `font.pixelSize: ...`, `pixelSize: ...` in a font group or object, and the same
# for pointSize; the value runs to the end of the line or to a `;` or `}`.
FONT_SIZE = re.compile(r"\b(?:font\.)?(pixelSize|pointSize)\s*:\s*([^;}\n]*)")
NUMBER = re.compile(r"(?<![\w.])\d+(?:\.\d+)?(?![\w.])")


def check_file(path, shown):
    problems = []
    text = path.read_text(encoding="utf-8", errors="replace")
    # A colour is written in a string, so the colours are looked for with the strings kept; a font size
    # is code, looked for where the strings are blanked too and reported as it is written.
    kept = source_text.code(text, source_text.QML, strings=False).split("\n")
    code = source_text.code(text, source_text.QML).split("\n")
    for number, (line, code_line) in enumerate(zip(kept, code), start=1):
        for match in HEX_COLOUR.finditer(line):
            problems.append(f"{shown}:{number}: hex colour {match.group(0)}: use a colour role of AppTheme")
        for match in FONT_SIZE.finditer(code_line):
            if NUMBER.search(match.group(2)):
                written = line[match.start():match.end()].strip()
                problems.append(f"{shown}:{number}: literal font size '{written}': use a size of "
                                f"AppTheme's type scale")
    return problems


def check(root):
    features = root / "app" / "features"
    problems = []
    if features.is_dir():
        for path in sorted(features.rglob("*.qml")):
            problems.extend(check_file(path, path.relative_to(root)))
    return problems


def summary(count):
    return f"{count} literal colour(s) or font size(s) in app/features; add or use a role in app/core/app_theme.h"


def main():
    return checker_cli.main(check, __doc__, summary)


if __name__ == "__main__":
    sys.exit(main())
