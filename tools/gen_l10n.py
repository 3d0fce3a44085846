#!/usr/bin/env python3
"""Generates the C++ message tables from the JSON message files.

Input: a folder with en.json (the source table: every key, its English text and, under "@key", its
placeholders with their types and a description for translators) and one file per other language
(ar, de, es, fr, hi, ja, ko, pt, zh, zh_Hant). Every language file holds a text for every key of the
source table, except the Traditional Chinese file, which holds only the texts that differ from the
Simplified ones and takes the others from it.

Output: the abstract class `AppLocalizations` (a QObject with one read-only property per plain key and
one invokable method per key with parameters), the declarations of the eleven language classes and one
source file per language. A file is written only when its content changes, so an unchanged table does
not rebuild anything.

Counted messages: an integer placeholder may choose among plural forms with the ICU syntax
`{count, plural, one {# class} other {# classes}}`, where `#` stands for the number. Each language gives
exactly the categories its CLDR rules use for whole numbers (`PLURAL_CATEGORIES`); at run time the
language's rules pick the form (`l10n::pluralCategory`, app/l10n/plural_rules.h). A placeholder named
`count` always counts things, so it must choose plural forms, and a placeholder that chooses them in
English chooses them in every language.

Errors (exit status 1, one line each on stderr, nothing written): faults of the source table itself (a
key that is no usable member name, an undeclared or unused placeholder, an empty text, a `{count}` without
plural forms; the language files are not checked against a faulty source table), a missing language file,
a key of the source table that a language file lacks, a key a language file has that the source table
lacks, malformed files, placeholders that differ from English in set, count, order or in choosing plural
forms, plural forms that lack a category of the language or use one it does not have, a different number
of line breaks, and a Traditional Chinese text equal to the Simplified one.

Python 3 standard library only.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import sys
from dataclasses import dataclass, field

SOURCE_LANGUAGE = "en"
TRADITIONAL = "zh_Hant"
SIMPLIFIED = "zh"

# Language file stem -> generated class suffix, in the order of the lookup.
LANGUAGES = [
    ("ar", "Ar"),
    ("de", "De"),
    ("en", "En"),
    ("es", "Es"),
    ("fr", "Fr"),
    ("hi", "Hi"),
    ("ja", "Ja"),
    ("ko", "Ko"),
    ("pt", "Pt"),
    ("zh", "Zh"),
    ("zh_Hant", "ZhHant"),
]

PLACEHOLDER_TYPES = {
    # type -> (C++ parameter declaration, expression that turns the argument into text)
    "int": ("int {name}", "QString::number({name})"),
    "String": ("const QString& {name}", "{name}"),
    "Object": ("const QVariant& {name}", "{name}.toString()"),
}

# Tables written right to left. Their text arguments (an error text, a model or file name, a title) go
# through `l10n::bidiIsolated` (app/l10n/bidi_isolate.h), which wraps a text holding letters in FIRST
# STRONG ISOLATE ... POP DIRECTIONAL ISOLATE, so that a Latin argument keeps its own direction and does
# not reorder the punctuation and parentheses around it. Integer arguments are left bare: they are plain
# ASCII digits, which the bidirectional algorithm places correctly on its own.
RIGHT_TO_LEFT = {"ar"}
ISOLATED_KINDS = {"String", "Object"}

PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
PLURAL_HEAD = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\s*,\s*plural\s*,")
PLURAL_FORM_HEAD = re.compile(r"\s*([A-Za-z=0-9]+)\s*\{")
PLURAL_END = re.compile(r"\s*\}")
IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9]*$")

# The CLDR plural categories each language's rules give whole numbers, in CLDR's order. A counted message
# gives exactly these forms: one missing would show the "other" form where the language says otherwise
# (French and Spanish "many" is the form of whole millions: "1 000 000 de séances"), and one more would
# never be chosen.
PLURAL_ORDER = ["zero", "one", "two", "few", "many", "other"]
PLURAL_CATEGORIES = {
    "ar": ["zero", "one", "two", "few", "many", "other"],
    "de": ["one", "other"],
    "en": ["one", "other"],
    "es": ["one", "many", "other"],
    "fr": ["one", "many", "other"],
    "hi": ["one", "other"],
    "ja": ["other"],
    "ko": ["other"],
    "pt": ["one", "many", "other"],
    "zh": ["other"],
    "zh_Hant": ["other"],
}
# The C++ enumerator of each category (app/l10n/plural_rules.h).
PLURAL_ENUMERATORS = {name: name.capitalize() for name in PLURAL_ORDER}
# Placeholders that count things whatever message they stand in: they must choose plural forms.
COUNTING_PLACEHOLDERS = {"count"}

# Names a key cannot take: C++ keywords, Qt's keyword macros and the members every QObject already has.
RESERVED_NAMES = set(
    """
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
    class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
    decltype default delete do double dynamic_cast else enum explicit export extern false float for friend
    goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
    protected public register reinterpret_cast requires return short signed sizeof static static_assert
    static_cast struct switch template this thread_local throw true try typedef typeid typename union
    unsigned using virtual void volatile wchar_t while xor xor_eq
    signals slots emit foreach forever
    blockSignals bindingStorage childEvent children connect connectNotify customEvent deleteLater
    destroyed disconnect disconnectNotify dumpObjectInfo dumpObjectTree dynamicPropertyNames event
    eventFilter findChild findChildren inherits installEventFilter isQuickItemType isSignalConnected
    isWidgetType isWindowType killTimer metaObject moveToThread objectName objectNameChanged parent
    property qt_metacall qt_metacast receivers removeEventFilter sender senderSignalIndex setObjectName
    setParent setProperty signalsBlocked startTimer staticMetaObject thread timerEvent tr delegate
    """.split()
)


class GenerationError(Exception):
    pass


@dataclass
class Message:
    key: str
    text: str
    placeholders: list[tuple[str, str]] = field(default_factory=list)  # (name, type) in call order
    description: str = ""
    context: str = ""


@dataclass
class Report:
    errors: list[str] = field(default_factory=list)

    def error(self, where: str, message: str) -> None:
        self.errors.append(f"{where}: error: {message}")


def read_json(path: str, report: Report):
    try:
        with open(path, encoding="utf-8") as handle:
            data = json.load(handle, object_pairs_hook=_reject_duplicates)
    except json.JSONDecodeError as error:
        report.error(f"{path}:{error.lineno}", f"not valid JSON: {error.msg}")
        return None
    except ValueError as error:
        report.error(path, str(error))
        return None
    if not isinstance(data, dict):
        report.error(path, "the file must hold one JSON object")
        return None
    return data


def _reject_duplicates(pairs):
    result = {}
    for key, value in pairs:
        if key in result:
            raise ValueError(f"key \"{key}\" appears twice")
        result[key] = value
    return result


class SyntaxFault(Exception):
    pass


@dataclass
class Plural:
    """`{name, plural, category {form} ...}`: each form is a list of text pieces, None standing for `#`."""

    name: str
    forms: dict[str, list[str | None]]


@dataclass
class Argument:
    name: str


Segment = str | Argument | Plural  # a str is fixed text


def parse(text: str) -> list[Segment]:
    """The pieces of a message text; raises SyntaxFault for a brace that belongs to nothing and for
    malformed plural forms."""
    segments: list[Segment] = []
    pending: list[str] = []

    def flush() -> None:
        if pending:
            segments.append("".join(pending))
            pending.clear()

    position = 0
    while position < len(text):
        ch = text[position]
        if ch == "{":
            match = PLACEHOLDER.match(text, position)
            if match:
                flush()
                segments.append(Argument(match.group(1)))
                position = match.end()
                continue
            match = PLURAL_HEAD.match(text, position)
            if match:
                flush()
                plural, position = _parse_plural(text, match.group(1), match.end())
                segments.append(plural)
                continue
            raise SyntaxFault("a brace that is not part of a {placeholder}")
        if ch == "}":
            raise SyntaxFault("a brace that is not part of a {placeholder}")
        pending.append(ch)
        position += 1
    flush()
    return segments


def _parse_plural(text: str, name: str, position: int) -> tuple[Plural, int]:
    forms: dict[str, list[str | None]] = {}
    while True:
        end = PLURAL_END.match(text, position)
        if end and forms:
            return Plural(name, forms), end.end()
        head = PLURAL_FORM_HEAD.match(text, position)
        if not head:
            raise SyntaxFault(f"the plural forms of {{{name}}} are malformed: expected a category and its {{form}}")
        category = head.group(1)
        if category not in PLURAL_ORDER:
            raise SyntaxFault(f"\"{category}\" is no plural category ({', '.join(PLURAL_ORDER)})")
        if category in forms:
            raise SyntaxFault(f"the plural form \"{category}\" of {{{name}}} appears twice")
        close = text.find("}", head.end())
        if close < 0 or "{" in text[head.end():close]:
            raise SyntaxFault(f"a plural form of {{{name}}} holds only text and #, closed by one brace")
        pieces: list[str | None] = []
        for index, piece in enumerate(text[head.end():close].split("#")):
            if index:
                pieces.append(None)
            if piece:
                pieces.append(piece)
        forms[category] = pieces
        position = close + 1


def placeholders_of(segments: list[Segment]) -> list[str]:
    return [s.name for s in segments if isinstance(s, (Argument, Plural))]


def plurals_of(segments: list[Segment]) -> dict[str, Plural]:
    return {s.name: s for s in segments if isinstance(s, Plural)}


def text_fault(value) -> str | None:
    """What makes a message text unusable in any table, or None when it is usable."""
    if not isinstance(value, str):
        return "the text must be a JSON string"
    if value == "":
        return "the text is empty"
    try:
        parse(value)
    except SyntaxFault as fault:
        return str(fault)
    return None


def plural_fault(segments: list[Segment], language: str) -> str | None:
    """A plural choice whose forms are not exactly the language's categories, or whose forms differ in
    their number of line breaks."""
    wanted = PLURAL_CATEGORIES[language]
    for plural in plurals_of(segments).values():
        for category in plural.forms:
            if category not in wanted:
                return (
                    f"the plural form \"{category}\" of {{{plural.name}}} is no category of {language} "
                    f"({', '.join(wanted)})"
                )
        missing = [c for c in wanted if c not in plural.forms]
        if missing:
            return f"the plural forms of {{{plural.name}}} lack {', '.join(chr(34) + c + chr(34) for c in missing)}"
        breaks = {_line_breaks(form) for form in plural.forms.values()}
        if len(breaks) > 1:
            return f"the plural forms of {{{plural.name}}} differ in their number of line breaks"
    return None


def _line_breaks(pieces: list[str | None]) -> int:
    return sum(piece.count("\n") for piece in pieces if piece)


def line_breaks(segments: list[Segment]) -> int:
    """Line breaks of the text as shown (all forms of a plural choice hold the same number)."""
    total = 0
    for segment in segments:
        if isinstance(segment, str):
            total += segment.count("\n")
        elif isinstance(segment, Plural):
            total += _line_breaks(segment.forms["other"]) if "other" in segment.forms else 0
    return total


def load_source(path: str, report: Report) -> list[Message]:
    data = read_json(path, report)
    if data is None:
        return []
    messages: list[Message] = []
    keys = {k for k in data if not k.startswith("@")}
    for name, value in data.items():
        if name.startswith("@@"):
            continue
        if name.startswith("@"):
            if name[1:] not in keys:
                report.error(path, f"\"{name}\" describes the unknown key \"{name[1:]}\"")
            continue
        where = f"{path}: {name}"
        if not IDENTIFIER.match(name):
            report.error(where, "a key must be a lower-camel-case name of ASCII letters and digits")
            continue
        if name in RESERVED_NAMES:
            report.error(where, "the key is a C++ keyword or a member every QObject has; choose another name")
            continue
        fault = text_fault(value)
        if fault:
            report.error(where, fault)
            continue
        meta = data.get("@" + name, {})
        if not isinstance(meta, dict):
            report.error(where, f"\"@{name}\" must be a JSON object")
            continue
        declared = meta.get("placeholders", {})
        if not isinstance(declared, dict):
            report.error(where, "\"placeholders\" must be a JSON object")
            continue
        placeholders: list[tuple[str, str]] = []
        ok = True
        for placeholder, entry in declared.items():
            kind = entry.get("type") if isinstance(entry, dict) else None
            if kind not in PLACEHOLDER_TYPES:
                report.error(where, f"placeholder {{{placeholder}}} needs a type of {', '.join(PLACEHOLDER_TYPES)}")
                ok = False
            elif not IDENTIFIER.match(placeholder) or placeholder in RESERVED_NAMES:
                report.error(where, f"placeholder {{{placeholder}}} is no usable parameter name")
                ok = False
            placeholders.append((placeholder, kind))
        segments = parse(value)
        used = placeholders_of(segments)
        for placeholder, _ in placeholders:
            count = used.count(placeholder)
            if count != 1:
                report.error(where, f"placeholder {{{placeholder}}} must occur exactly once in the text, found {count}")
                ok = False
        for placeholder in dict.fromkeys(used):
            if placeholder not in declared:
                report.error(where, f"placeholder {{{placeholder}}} is not declared under \"@{name}\"")
                ok = False
        plurals = plurals_of(segments)
        for placeholder, kind in placeholders:
            if placeholder in plurals and kind != "int":
                report.error(where, f"placeholder {{{placeholder}}} chooses plural forms, so its type must be int")
                ok = False
            elif placeholder in COUNTING_PLACEHOLDERS and placeholder not in plurals:
                report.error(
                    where,
                    f"placeholder {{{placeholder}}} counts things and needs plural forms: "
                    f"{{{placeholder}, plural, one {{# …}} other {{# …}}}}",
                )
                ok = False
        fault = plural_fault(segments, SOURCE_LANGUAGE) if ok else None
        if fault:
            report.error(where, fault)
            ok = False
        if ok:
            messages.append(
                Message(
                    key=name,
                    text=value,
                    placeholders=placeholders,
                    description=str(meta.get("description", "")),
                    context=str(meta.get("context", "")),
                )
            )
    return messages


def load_translation(path: str, language: str, source: dict[str, Message], report: Report) -> dict[str, str]:
    """Reads one language file and checks it against the source table; returns its usable texts.

    Every key of the source table must be in the file, except in the Traditional Chinese file."""
    data = read_json(path, report)
    if data is None:
        return {}
    if language != TRADITIONAL:
        for name in source:
            if name not in data:
                report.error(f"{path}: {name}", "the key is missing; every language file holds every key of en.json")
    declared_locale = data.get("@@locale")
    if declared_locale is not None and declared_locale != language:
        report.error(path, f"\"@@locale\" is \"{declared_locale}\" but the file is for \"{language}\"")
    texts: dict[str, str] = {}
    for name, value in data.items():
        if name.startswith("@@"):
            continue
        if name.startswith("@"):
            if name[1:] not in source:
                report.error(path, f"unknown key \"{name[1:]}\" (in \"{name}\")")
            continue
        where = f"{path}: {name}"
        if name not in source:
            report.error(path, f"unknown key \"{name}\"")
            continue
        fault = text_fault(value)
        if fault:
            report.error(where, fault)
            continue
        english = source[name]
        # The English text fixes the order in which the placeholders stand.
        english_segments = parse(english.text)
        segments = parse(value)
        want = placeholders_of(english_segments)
        got = placeholders_of(segments)
        if set(got) != set(want):
            report.error(where, f"placeholders {_braces(got)} differ from the English set {_braces(want)}")
            continue
        if len(got) != len(want):
            report.error(where, f"placeholders {_braces(got)} differ in count from English {_braces(want)}")
            continue
        if got != want:
            report.error(where, f"placeholders {_braces(got)} differ in order from English {_braces(want)}")
            continue
        counted = plurals_of(english_segments)
        chosen = plurals_of(segments)
        mismatch = next((n for n in want if (n in counted) != (n in chosen)), None)
        if mismatch is not None:
            if mismatch in counted:
                report.error(where, f"placeholder {{{mismatch}}} needs plural forms, as in English")
            else:
                report.error(where, f"placeholder {{{mismatch}}} chooses plural forms, which English does not")
            continue
        fault = plural_fault(segments, language)
        if fault:
            report.error(where, fault)
            continue
        if line_breaks(segments) != line_breaks(english_segments):
            report.error(
                where,
                f"{line_breaks(segments)} line breaks where English has {line_breaks(english_segments)}",
            )
            continue
        texts[name] = value
    return texts


def _braces(names: list[str]) -> str:
    return "[" + ", ".join("{" + n + "}" for n in names) + "]"


# ---------------------------------------------------------------------------------------------------
# C++ output


def cpp_string(text: str) -> str:
    """A UTF-16 string literal holding `text`; everything outside printable ASCII is escaped."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02x}\"u\"")  # closes the literal so no hex digit can follow the escape
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def comment(text: str) -> str:
    """One line of a // comment; a trailing backslash would splice the next source line into it."""
    line = " ".join(text.split())
    return line + "." if line.endswith("\\") else line


def parameter_list(message: Message) -> str:
    return ", ".join(PLACEHOLDER_TYPES[kind][0].format(name=name) for name, kind in message.placeholders)


def _join(parts: list[str], whole: bool) -> str:
    """One QString of the pieces; `whole` keeps a single literal a QString too."""
    if not parts:
        return "QString()"
    if len(parts) == 1:
        return f"QString({parts[0]})" if whole else parts[0]
    return "QString(" + " % ".join(parts) + ")"


def compose(message: Message, text: str, language: str, right_to_left: bool = False) -> list[str]:
    """The statements of the member that joins the pieces of `text` and the arguments in the text's order.
    A plural choice first picks its form by the language's rules; in a right-to-left table each text
    argument goes through `l10n::bidiIsolated`."""
    kinds = dict(message.placeholders)
    statements: list[str] = []
    parts: list[str] = []
    for segment in parse(text):
        if isinstance(segment, str):
            parts.append(f"QStringLiteral({cpp_string(segment)})")
        elif isinstance(segment, Argument):
            name = segment.name
            argument = PLACEHOLDER_TYPES[kinds[name]][1].format(name=name)
            if right_to_left and kinds[name] in ISOLATED_KINDS:
                parts.append(f"l10n::bidiIsolated({argument})")
            else:
                parts.append(argument)
        else:
            statements += _plural_statements(segment, language)
            parts.append(f"{segment.name}_form")
    if not message.placeholders:
        return [f"  return {parts[0]};"]
    return statements + [f"  return {_join(parts, True)};"]


def _plural_statements(plural: Plural, language: str) -> list[str]:
    """`<name>_form`: the form of the plural choice that the language's rules pick for the number."""
    name = plural.name

    def form(category: str) -> str:
        pieces = [
            f"QString::number({name})" if piece is None else f"QStringLiteral({cpp_string(piece)})"
            for piece in plural.forms[category]
        ]
        return _join(pieces, True)

    choices = [c for c in PLURAL_ORDER if c in plural.forms and c != "other"]
    if not choices:  # a language with one form for every number
        return [f"  const QString {name}_form = {form('other')};"]
    lines = [f"  const l10n::PluralCategory {name}_category = l10n::pluralCategory(\"{language}\", {name});"]
    lines.append(f"  const QString {name}_form =")
    for category in choices:
        lines.append(f"      {name}_category == l10n::PluralCategory::{PLURAL_ENUMERATORS[category]} ? {form(category)} :")
    lines.append(f"      {form('other')};")
    return lines


HEADER_NOTE = "// Generated by tools/gen_l10n.py from app/l10n/*.json. Do not edit: change the JSON files.\n"


def abstract_header(messages: list[Message]) -> str:
    lines = [
        HEADER_NOTE,
        "#pragma once",
        "",
        "#include <QObject>",
        "#include <QString>",
        "#include <QVariant>",
        "#include <QtQml/qqmlregistration.h>",
        "",
        "class AppLocalizationsDelegate;",
        "",
        "// The message table of one interface language: one member per message key. Plain texts are",
        "// read-only properties, texts with parameters are methods that insert their arguments between fixed",
        "// pieces (integers as plain ASCII digits). The table holds no state; QML reaches the table of the",
        "// interface language through the `L10n` singleton (`L10n.t.key`, `L10n.t.key(arg)`).",
        "class AppLocalizations : public QObject {",
        "  Q_OBJECT",
        "  QML_ANONYMOUS",
        "",
    ]
    for message in messages:
        if not message.placeholders:
            lines.append(f"  Q_PROPERTY(QString {message.key} READ {message.key} CONSTANT)")
    lines += [
        "",
        " public:",
        "  ~AppLocalizations() override = default;",
        "",
        "  // The loader of the tables (support checks and loading by locale).",
        "  static const AppLocalizationsDelegate delegate;",
        "",
    ]
    context = None
    for message in messages:
        if message.context != context:
            context = message.context
            lines.append(f"  // --- {comment(context)}" if context else "  // ---")
        lines.append(f"  // {comment(message.description)}" if message.description else "  //")
        if message.placeholders:
            lines.append(f"  Q_INVOKABLE virtual QString {message.key}({parameter_list(message)}) const = 0;")
        else:
            lines.append(f"  virtual QString {message.key}() const = 0;")
    lines += [
        "",
        " protected:",
        "  AppLocalizations() = default;",
        "};",
        "",
    ]
    return "\n".join(lines)


def languages_header(messages: list[Message], overrides: dict[str, list[str]]) -> str:
    lines = [
        HEADER_NOTE,
        "#pragma once",
        "",
        '#include "l10n/app_localizations.h"',
        "",
    ]
    for stem, suffix in LANGUAGES:
        if stem == TRADITIONAL:
            continue
        lines.append(_class_declaration(f"AppLocalizations{suffix}", "AppLocalizations", messages))
    # Traditional Chinese takes every text it does not override from Simplified Chinese.
    traditional = [m for m in messages if m.key in overrides[TRADITIONAL]]
    lines.append(_class_declaration("AppLocalizationsZhHant", "AppLocalizationsZh", traditional))
    return "\n".join(lines)


def _class_declaration(name: str, base: str, messages: list[Message]) -> str:
    lines = [f"class {name} : public {base} {{", " public:"]
    for message in messages:
        lines.append(f"  QString {message.key}({parameter_list(message)}) const override;")
    lines += ["};", ""]
    return "\n".join(lines)


def language_source(
    class_name: str, language: str, messages: list[Message], texts: dict[str, str], right_to_left: bool
) -> str:
    lines = [
        HEADER_NOTE,
        '#include "l10n/app_localizations_languages.h"',
        '#include "l10n/bidi_isolate.h"',
        '#include "l10n/plural_rules.h"',
        "",
        "#include <QStringBuilder>",
        "",
    ]
    for message in messages:
        if message.key not in texts:
            continue  # only the Traditional table leaves keys out: the Simplified class answers them
        lines.append(f"QString {class_name}::{message.key}({parameter_list(message)}) const {{")
        lines += compose(message, texts[message.key], language, right_to_left)
        lines.append("}")
        lines.append("")
    return "\n".join(lines)


def output_names() -> list[str]:
    names = ["app_localizations.h", "app_localizations_languages.h"]
    names += [f"app_localizations_{stem.lower()}.cpp" for stem, _ in LANGUAGES]
    return names


def write_if_changed(path: str, content: str) -> bool:
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == content:
                return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(content)
    os.replace(temporary, path)
    return True


def generate(input_dir: str, output_dir: str | None) -> Report:
    report = Report()
    source_path = os.path.join(input_dir, f"{SOURCE_LANGUAGE}.json")
    if not os.path.exists(source_path):
        report.error(source_path, "the source table is missing")
        return report
    messages = load_source(source_path, report)
    if report.errors:
        # Checking the language files against a faulty source table would only add errors that follow
        # from the faults above.
        return report
    source = {m.key: m for m in messages}

    texts: dict[str, dict[str, str]] = {SOURCE_LANGUAGE: {m.key: m.text for m in messages}}
    for stem, _ in LANGUAGES:
        if stem == SOURCE_LANGUAGE:
            continue
        path = os.path.join(input_dir, f"{stem}.json")
        if os.path.exists(path):
            texts[stem] = load_translation(path, stem, source, report)
        else:
            report.error(path, "the language file is missing")
            texts[stem] = {}

    for key, text in texts[TRADITIONAL].items():
        if texts[SIMPLIFIED].get(key) == text:
            report.error(
                os.path.join(input_dir, f"{TRADITIONAL}.json") + f": {key}",
                "the Traditional Chinese text equals the Simplified one; leave the key out",
            )

    if report.errors:
        return report

    # Every table but the Traditional one is complete now; that one takes what it lacks from the Simplified
    # table through inheritance.
    overrides = {stem: list(texts[stem]) for stem, _ in LANGUAGES}
    files: dict[str, str] = {
        "app_localizations.h": abstract_header(messages),
        "app_localizations_languages.h": languages_header(messages, overrides),
    }
    for stem, suffix in LANGUAGES:
        files[f"app_localizations_{stem.lower()}.cpp"] = language_source(
            f"AppLocalizations{suffix}", stem, messages, texts[stem], stem in RIGHT_TO_LEFT
        )

    if output_dir is not None:
        for name, content in files.items():
            write_if_changed(os.path.join(output_dir, name), content)
    return report


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Generate the C++ message tables from app/l10n/*.json.")
    parser.add_argument("--input-dir", required=True, help="folder holding en.json and the language files")
    parser.add_argument("--output-dir", help="folder for the generated files (left out: check only)")
    parser.add_argument("--stamp", help="file touched after a successful run")
    parser.add_argument("--list-outputs", action="store_true", help="print the generated file names and stop")
    args = parser.parse_args(argv)

    if args.list_outputs:
        print(";".join(output_names()))
        return 0

    report = generate(args.input_dir, args.output_dir)
    for error in report.errors:
        print(f"l10n: {error}", file=sys.stderr)
    if report.errors:
        return 1
    if args.stamp:
        os.makedirs(os.path.dirname(args.stamp) or ".", exist_ok=True)
        with open(args.stamp, "w", encoding="utf-8") as handle:
            handle.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
