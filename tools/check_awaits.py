#!/usr/bin/env python3
"""Finds co_await operands that build a temporary the awaiting coroutine may destroy twice.

g++ 12 destroys a closure built inside a co_await operand twice (docs/toolchain-notes.md): a lambda
written in the awaited expression, as the coroutine called or as an argument at any depth, releases its
captures twice and corrupts the heap. The project also names the object of an awaited call first when
it is itself the result of a call (`co_await container.read(x)->method(y)`), so that no temporary of
the awaited expression lives across the suspension. Both forms are found:

- lambda: a lambda expression anywhere in the operand;
- chained call: a member call on a temporary the operand makes: through `->` on the result of any call
  (`container.read(x)->method(y)`, a smart pointer by value), through `.` on the result of a call with
  arguments or of a construction (`qCoro(reply).waitForFinished()`, `Awaiter{state}.wait()`). A call
  without arguments followed by `.` is taken for an accessor that returns a reference
  (`database.users().insert(row)`) and is not reported; a name that starts with a capital letter is a
  type, so a call on it is a construction.

The operand is the unary expression after `co_await`: prefix operators, a primary (a name, a
parenthesised expression or a lambda) and its postfix chain of calls, subscripts and member accesses.
Comments, string and character literals and preprocessor lines are skipped.

Prints one line per finding and exits with 1 when there is one.
Usage: check_awaits.py [--root DIR]
"""

import re
import sys
from pathlib import Path

import checker_cli
import source_text

FOLDERS = ("app", "common", "workers", "tests", "bench", "fuzz", "runner")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

# Read from the code of tools/source_text.py: the comments are blank and every literal is hollow (its
# quotes around spaces), a raw string's even across lines.
TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<literal>(?:u8|[uUL])?R"[^"]*"|(?:u8|[uUL])?"[^"\n]*"|(?:u8|[uUL])?'[^'\n]+')
  | (?P<number>\.?[0-9](?:[0-9a-zA-Z_.]|'(?=[0-9a-zA-Z])|[eEpP][+-])*)
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->\*|->|\.\.\.|<<=|>>=|<=>|[-+*/%&|^!=<>]=|&&|\|\||\+\+|--|<<|.)
    """,
    re.VERBOSE | re.DOTALL,
)

PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n\\]|\\.)*", re.MULTILINE | re.DOTALL)
CLOSING = {"(": ")", "[": "]", "{": "}"}
PREFIX = {"*", "&", "!", "-", "+", "~", "co_await"}
# Names after which `[` opens a lambda, not a subscript.
KEYWORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do"}


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def blank_preprocessor(text):
    """Replaces preprocessor lines by spaces, keeping the line breaks so line numbers hold."""
    return PREPROCESSOR.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def tokenize(text):
    tokens = []
    line = 1
    position = 0
    text = blank_preprocessor(source_text.code(text, source_text.CPP))
    while position < len(text):
        match = TOKEN.match(text, position)
        kind = match.lastgroup
        value = match.group(0)
        if kind != "space":
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        position = match.end()
    return tokens


def matching(tokens, i):
    """Index of the bracket that closes the one at i (or len(tokens) if it is never closed)."""
    opening = tokens[i].text
    closing = CLOSING[opening]
    depth = 0
    for j in range(i, len(tokens)):
        text = tokens[j].text
        if tokens[j].kind != "punct":
            continue
        if text == opening:
            depth += 1
        elif text == closing:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens)


def template_end(tokens, i):
    """Index of the `>` closing template arguments opened at i, or None when `<` is a comparison."""
    depth = 0
    j = i
    while j < len(tokens):
        text = tokens[j].text
        if text in ("(", "[", "{"):
            j = matching(tokens, j)
        elif text == "<":
            depth += 1
        elif text in (">", ">>"):
            depth -= 1 if text == ">" else 2
            if depth <= 0:
                following = tokens[j + 1].text if j + 1 < len(tokens) else ""
                return j if depth == 0 and following in ("(", "{", "::") else None
        elif text in (";", ")", "]", "}", "&&", "||", "?"):
            return None
        j += 1
    return None


def opens_lambda(tokens, i):
    """Whether the `[` at i opens a lambda (rather than a subscript or an attribute)."""
    if i + 1 < len(tokens) and tokens[i + 1].text == "[":
        return False
    if i > 0:
        before = tokens[i - 1]
        if before.kind in ("number", "literal") or before.text in (")", "]", "["):
            return False
        if before.kind == "name" and before.text not in KEYWORDS:
            return False
    end = matching(tokens, i)
    return end + 1 < len(tokens) and tokens[end + 1].text in ("(", "{", "->", "mutable", "<", "noexcept")


def operand(tokens, i):
    """The operand of the co_await at i: (first, last) token indices and whether a call is chained on."""
    j = i + 1
    while j < len(tokens) and tokens[j].text in PREFIX:
        j += 1
    first = j
    if j >= len(tokens):
        return first, j - 1, False
    chained = False
    made = None  # what the chain holds so far: "value" (a temporary), "call" (maybe a reference) or None
    token = tokens[j]
    name = None
    if token.text == "(":
        j = matching(tokens, j) + 1
    elif token.text == "[" and opens_lambda(tokens, j):
        j = matching(tokens, j) + 1
        while j < len(tokens) and tokens[j].text != "{":
            j = matching(tokens, j) + 1 if tokens[j].text in ("(", "[") else j + 1
        j = matching(tokens, j) + 1 if j < len(tokens) else j
    elif token.kind == "name":
        name = token.text
        j += 1
        while j < len(tokens):
            text = tokens[j].text
            if text == "::" and j + 1 < len(tokens) and tokens[j + 1].kind == "name":
                name = tokens[j + 1].text
                j += 2
            elif text == "<":
                end = template_end(tokens, j)
                if end is None:
                    break
                j = end + 1
            else:
                break
    else:
        return first, first, False
    while j < len(tokens):
        text = tokens[j].text
        if text in ("(", "{"):
            end = matching(tokens, j)
            constructs = text == "{" or (name is not None and name[:1].isupper())
            made = "value" if constructs or end > j + 1 else "call"
            j = end + 1
            name = None
        elif text == "[":
            j = matching(tokens, j) + 1  # an element of a temporary keeps the temporary alive
            name = None
        elif text in (".", "->") and j + 1 < len(tokens):
            if made == "value" or (made == "call" and text == "->"):
                chained = True
            j += 1
            if tokens[j].text == "template":
                j += 1
            if j >= len(tokens) or tokens[j].kind != "name":
                break
            name = tokens[j].text
            made = None
            j += 1
            if j < len(tokens) and tokens[j].text == "<":
                end = template_end(tokens, j)
                if end is not None:
                    j = end + 1
        else:
            break
    return first, j - 1, chained


def findings(text):
    tokens = tokenize(text)
    found = []
    for i, token in enumerate(tokens):
        if token.text != "co_await" or token.kind != "name":
            continue
        first, last, chained = operand(tokens, i)
        if chained:
            found.append((token.line, "a member call on a temporary is awaited; name the object first"))
        for j in range(first, last + 1):
            if tokens[j].text == "[" and opens_lambda(tokens, j):
                found.append((token.line, "a lambda is built inside the awaited expression; name it first"))
                break
    return found


def sources(root):
    for folder in FOLDERS:
        base = root / folder
        if base.is_dir():
            yield from sorted(p for p in base.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)


def check(root):
    problems = []
    for path in sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        if "co_await" not in text:
            continue
        for line, message in findings(text):
            problems.append(f"{path.relative_to(root)}:{line}: {message}")
    return problems


def summary(count):
    return f"{count} awaited expression(s) hold a temporary; see docs/toolchain-notes.md"


def main():
    return checker_cli.main(check, __doc__, summary)


if __name__ == "__main__":
    sys.exit(main())
