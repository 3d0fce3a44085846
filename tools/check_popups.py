#!/usr/bin/env python3
"""Checks that every popup written in the application's QML declares the closing guard.

A `Popup`, `Dialog`, `Menu`, `Drawer` or `ComboBox` object under app/ sets `ClosingGuard.active: true`
among its own bindings, so that nothing in it acts once it starts to close
(app/shared/widgets/closing_guard.h). A type that is one of these (`BottomSheet`, `ConfirmDialog`)
declares it in its own file, and its users need not. A type or the guard may be named through the
qualifier of its import (`QQC2.Menu`). The group form `ClosingGuard { active: true }` is refused: it does
not load. Comments and strings are not read (tools/source_text.py).

Prints one line per popup without the guard and exits with 1 when there is one.
Usage: check_popups.py [--root DIR]
"""

import re
import sys

import checker_cli
import source_text

# A type may be named through the qualifier of its import (`import QtQuick.Controls as QQC2`, then
# `QQC2.Menu { }`), the guard too (`App.ClosingGuard.active: true`); QML's qualifiers begin with a
# capital letter.
QUALIFIER = r"(?:[A-Z]\w*\.)?"
POPUP = re.compile(r"(?<![\w.])(" + QUALIFIER + r"(?:Popup|Dialog|Menu|Drawer|ComboBox))\s*\{")
GUARD = re.compile(r"(?<![\w.])" + QUALIFIER + r"ClosingGuard\.active\s*:\s*true\b")
# The group form `ClosingGuard { active: true }` does not set the guard: QML takes a capitalised name
# before `{` for an object to create, and refuses to create ClosingGuard ("ClosingGuard is an attached
# property"), so the file does not load. It is refused with that said.
GROUP = re.compile(r"(?<![\w.])" + QUALIFIER + r"ClosingGuard\s*\{")


def own_bindings(source, start):
    """The text of the object whose `{` is at `start`, with what the objects nested in it hold left out
    (`Item { }` stays as `Item {}`)."""
    depth = 0
    own = []
    for i in range(start, len(source)):
        c = source[i]
        if c == "{":
            depth += 1
            if depth == 2:
                own.append(c)
        elif c == "}":
            depth -= 1
            if depth == 0:
                break
            if depth == 1:
                own.append(c)
        elif depth == 1:
            own.append(c)
    return "".join(own)


def check_file(path, shown):
    source = source_text.read(path)
    problems = []
    for match in POPUP.finditer(source):
        own = own_bindings(source, match.end() - 1)
        if not GUARD.search(own):
            line = source_text.line_of(source, match.start())
            group = (" (a 'ClosingGuard { }' group does not load: the guard is an attached property)"
                     if GROUP.search(own) else "")
            problems.append(f"{shown}:{line}: {match.group(1)} without 'ClosingGuard.active: true'{group}")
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
