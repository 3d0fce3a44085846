#!/usr/bin/env python3
"""Checks that the screens of app/features/ take their colours and font sizes from the theme.

A screen's QML names a role of `AppTheme` (`AppTheme.textSecondary`, `AppTheme.bodyMedium`) instead of
writing a colour as a hex literal ("#6B7280") or a font size as a number (`font.pixelSize: 13`,
`font.pointSize`, also inside a `font { }` group or `Qt.font({...})`), so that the look is set in one
place (app/core/app_theme.cpp). Comments are not read.

Prints one line per literal found and exits with 1 when there is one.
Usage: check_theme.py [--root DIR]
"""

import re
import sys
from pathlib import Path

import checker_cli

HEX_COLOUR = re.compile(r"""["']#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})["']""")
# A font size binding: `font.pixelSize: ...`, `pixelSize: ...` in a font group or object, and the same
# for pointSize; the value runs to the end of the line or to a `;` or `}`.
FONT_SIZE = re.compile(r"\b(?:font\.)?(pixelSize|pointSize)\s*:\s*([^;}\n]*)")
NUMBER = re.compile(r"(?<![\w.])\d+(?:\.\d+)?(?![\w.])")
LINE_COMMENT = re.compile(r"//.*$")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'')


def code_lines(text):
    """The file's lines with comments blanked out (strings kept, since a colour is written in one)."""
    in_block = False
    for number, line in enumerate(text.splitlines(), start=1):
        out = []
        i = 0
        while i < len(line):
            if in_block:
                end = line.find("*/", i)
                if end < 0:
                    i = len(line)
                    break
                in_block = False
                i = end + 2
                continue
            string = STRING.match(line, i)
            if string:
                out.append(string.group(0))
                i = string.end()
                continue
            if line.startswith("//", i):
                break
            if line.startswith("/*", i):
                in_block = True
                i += 2
                continue
            out.append(line[i])
            i += 1
        yield number, "".join(out)


def check_file(path, shown):
    problems = []
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in code_lines(text):
        for match in HEX_COLOUR.finditer(line):
            problems.append(f"{shown}:{number}: hex colour {match.group(0)}: use a colour role of AppTheme")
        for match in FONT_SIZE.finditer(line):
            value = STRING.sub("", match.group(2))
            if NUMBER.search(value):
                problems.append(f"{shown}:{number}: literal font size '{match.group(0).strip()}': use a size of "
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
