#!/usr/bin/env python3
"""Checks that every popup written in the application's QML declares the closing guard.

A `Popup`, `Dialog`, `Menu`, `Drawer` or `ComboBox` object under app/ sets `ClosingGuard.active: true`
among its own bindings, so that nothing in it acts once it starts to close
(app/shared/widgets/closing_guard.h). A type that is one of these (`BottomSheet`, `ConfirmDialog`)
declares it in its own file, and its users need not. Comments and strings are not read.

Prints one line per popup without the guard and exits with 1 when there is one.
Usage: check_popups.py [--root DIR]
"""

import re
import sys

import checker_cli

POPUP = re.compile(r"(?<![\w.])(Popup|Dialog|Menu|Drawer|ComboBox)\s*\{")
GUARD = re.compile(r"(?<![\w.])ClosingGuard\.active\s*:\s*true\b")
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'')


def code(text):
    """The text with comments and the contents of strings blanked out; line breaks are kept."""
    out = []
    i = 0
    while i < len(text):
        string = STRING.match(text, i)
        if string:
            out.append('""' + "\n" * string.group(0).count("\n"))
            i = string.end()
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def own_bindings(source, start):
    """The text of the object whose `{` is at `start`, without the objects nested in it."""
    depth = 0
    own = []
    for i in range(start, len(source)):
        c = source[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                break
        elif depth == 1:
            own.append(c)
    return "".join(own)


def check_file(path, shown):
    source = code(path.read_text(encoding="utf-8", errors="replace"))
    problems = []
    for match in POPUP.finditer(source):
        if not GUARD.search(own_bindings(source, match.end() - 1)):
            line = source.count("\n", 0, match.start()) + 1
            problems.append(f"{shown}:{line}: {match.group(1)} without 'ClosingGuard.active: true'")
    return problems


def check(root):
    app = root / "app"
    problems = []
    if app.is_dir():
        for path in sorted(app.rglob("*.qml")):
            problems.extend(check_file(path, path.relative_to(root)))
    return problems


def summary(count):
    return f"{count} popup(s) in app/ without the closing guard (app/shared/widgets/closing_guard.h)"


def main():
    return checker_cli.main(check, __doc__, summary)


if __name__ == "__main__":
    sys.exit(main())
