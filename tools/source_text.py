"""The text of a QML or C++ source file as the checkers of tools/ read it: the code, with comments and
the insides of string literals blanked.

Blanking replaces every character but the line break by a space, so the text keeps its length: an offset
in it is the offset in the file and a line counted in it is the file's line. A literal keeps its quotes
(`"     "`), so that what follows a literal still follows an operand.

What counts as a comment or a literal:
- QML and JavaScript: `//` and `/* */` comments; "..." and '...' strings (a backslash may continue one on
  the next line); template literals `...`, whose `${ }` substitutions are code again, nested to any
  depth; regular expression literals (`/["']+/g`), told from a division by the token before the `/`.
- C++: `//` and `/* */` comments; string and character literals with their prefixes (u8, u, U, L); raw
  strings (`R"delim( ... )delim"`, also across lines); a `'` inside a number is a digit separator
  (`1'000`), not a character literal.
A quote that is never closed on its line is taken for code, as the compiler would refuse it anyway; a
comment or template literal never closed runs to the end of the file.
"""

import re

QML = "qml"
CPP = "cpp"
LANGUAGES = {".qml": QML, ".js": QML, ".h": CPP, ".hpp": CPP, ".cpp": CPP, ".cc": CPP}


def language_of(path):
    """QML or CPP for the file's suffix; ValueError for a file that is neither."""
    try:
        return LANGUAGES[path.suffix]
    except KeyError:
        raise ValueError(f"{path}: no QML or C++ source") from None


def read(path, strings=True):
    """The file's code (see code()), in the language its suffix names."""
    language = language_of(path)
    return code(path.read_text(encoding="utf-8", errors="replace"), language, strings)


def code(text, language, strings=True):
    """`text` with its comments blanked, and the insides of its literals too unless `strings` is false
    (a checker that looks for what is written in strings, such as colours, keeps them)."""
    out = []
    done = 0
    for kind, start, end in spans(text, language):
        if kind == "literal" and not strings:
            continue
        out.append(text[done:start])
        out.append(_blank(text[start:end]))
        done = end
    out.append(text[done:])
    return "".join(out)


def line_of(text, offset):
    """The line (from 1) on which `offset` lies."""
    return text.count("\n", 0, offset) + 1


def spans(text, language):
    """(kind, start, end) in the order of the text, for every "comment" (all of it) and every "literal"
    (what lies between its quotes, slashes or backticks)."""
    if language == QML:
        return _qml_spans(text)
    if language == CPP:
        return _cpp_spans(text)
    raise ValueError(f"unknown language {language!r}")


def _blank(piece):
    return re.sub(r"[^\n]", " ", piece)


# C++: the first of these found from a position on is what lies there. Names and numbers are read whole
# so that a prefix or a digit separator inside one is not taken for the start of a literal.
_CPP = re.compile(
    r"""
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\((?P<raw>.*?)\)(?P=delim)"
  | (?:u8|[uUL])?"(?P<string>(?:[^"\\\n]|\\.)*)"
  | (?:u8|[uUL])?'(?P<char>(?:[^'\\\n]|\\.)+)'
  | \.?[0-9](?:[\w.]|'(?=\w)|[eEpP][+-])*
  | [A-Za-z_]\w*
    """,
    re.VERBOSE | re.DOTALL,
)


def _cpp_spans(text):
    found = []
    for match in _CPP.finditer(text):
        if match.group("comment") is not None:
            found.append(("comment", match.start(), match.end()))
        elif match.group("raw") is not None:  # its delimiters and parentheses are inside the quotes
            found.append(("literal", match.start("delim"), match.end() - 1))
        else:
            for kind in ("string", "char"):
                if match.group(kind) is not None:
                    found.append(("literal", match.start(kind), match.end(kind)))
    return found


_JS_SPACE = re.compile(r"\s+")
_JS_WORD = re.compile(r"[^\W\d][\w$]*|\$[\w$]*|\.?\d[\w.]*")
_JS_STRING = {
    '"': re.compile(r'"((?:[^"\\\n]|\\.)*)"', re.DOTALL),
    "'": re.compile(r"'((?:[^'\\\n]|\\.)*)'", re.DOTALL),
}
_JS_TEMPLATE_TEXT = re.compile(r"(?:[^`\\$]|\\.|\$(?!\{))*", re.DOTALL)
_JS_REGEX = re.compile(r"/((?:[^/\\\[\n]|\\.|\[(?:[^\]\\\n]|\\.)*\])+)/")
# After these a `/` starts a regular expression; after an operand (a name, a number, a literal, `)` or
# `]`) it divides.
_JS_BEFORE_REGEX = set("(,=:[!&|?{};+-*%<>~^") | {
    "", "return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case", "do",
    "else", "yield", "await"}


def _qml_spans(text):
    found = []
    substitutions = []  # for each open `${`, how many `{` inside it are open
    before = ""  # the token before, to tell a regular expression from a division
    length = len(text)

    def template(start):
        """Reads a template literal's text from `start` on; the position after it or after its `${`."""
        nonlocal before
        end = _JS_TEMPLATE_TEXT.match(text, start).end()
        found.append(("literal", start, end))
        if text.startswith("`", end):
            before = "literal"
            return end + 1
        if text.startswith("${", end):
            substitutions.append(0)
            before = "{"
            return end + 2
        found[-1] = ("literal", start, length)  # never closed
        return length

    i = 0
    while i < length:
        c = text[i]
        if c.isspace():
            i = _JS_SPACE.match(text, i).end()
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = length if end < 0 else end
            found.append(("comment", i, end))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = length if end < 0 else end + 2
            found.append(("comment", i, end))
            i = end
        elif c in _JS_STRING and (string := _JS_STRING[c].match(text, i)):
            found.append(("literal", string.start(1), string.end(1)))
            before = "literal"
            i = string.end()
        elif c == "`":
            i = template(i + 1)
        elif c == "/" and before in _JS_BEFORE_REGEX and (regex := _JS_REGEX.match(text, i)):
            found.append(("literal", regex.start(1), regex.end(1)))
            before = "literal"
            i = regex.end()
        elif c == "}" and substitutions and substitutions[-1] == 0:
            substitutions.pop()
            i = template(i + 1)
        elif word := _JS_WORD.match(text, i):
            before = word.group(0)
            i = word.end()
        else:
            if substitutions and c in "{}":
                substitutions[-1] += 1 if c == "{" else -1
            before = c
            i += 1
    return found
