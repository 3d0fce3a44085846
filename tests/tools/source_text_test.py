"""The reader of source text the checkers share (tools/source_text.py): comments and the insides of
literals are blanked, QML/JavaScript and C++ each by their own rules, and every offset and line stays
where it is in the file.

Each case gives a source and the code expected from it, written with `~` for a blanked character.
"""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

import source_text  # noqa: E402

QML_CASES = [
    # a "//" or "/*" inside a string is no comment
    ('text: "http://x" ; Menu {', 'text: "~~~~~~~~" ; Menu {'),
    ("s: 'a /* b' + c // d", "s: '~~~~~~' + c ~~~~"),
    # a quote inside a comment opens no string
    ("// it's\nMenu { }", "~~~~~~~\nMenu { }"),
    ('/* say "hi */ Menu { x: "y" }', '~~~~~~~~~~~~~ Menu { x: "~" }'),
    # escaped and nested quotes; an escaped backslash before the closing quote
    (r'''a: "say \"hi\" 'now'" + b''', r'''a: "~~~~~~~~~~~~~~~~" + b'''),
    (r"a: 'it\'s' + b", r"a: '~~~~~' + b"),
    (r'a: "\\" // "', r'a: "~~" ~~~~'),
    # a block comment over lines keeps its line breaks
    ("a: 1 /* one\ntwo\n*/ Menu {", "a: 1 ~~~~~~\n~~~\n~~ Menu {"),
    # a backslash continues a string on the next line
    ('a: "x\\\n// y" + b', 'a: "~~\n~~~~" + b'),
    # template literals: their text is blanked, their substitutions are code, at any depth
    ("t: `a ${ b + `c ${d} \"` } // e` + f", "t: `~~${ b + `~~${d}~~` }~~~~~` + f"),
    ("t: `{ ${ {x: 1}.x } }` } Menu {", "t: `~~${ {x: 1}.x }~~` } Menu {"),
    # a regular expression may hold quotes and slashes; after an operand a slash divides
    (r"""s.replace(/["'\/]+/g, "")""", r"""s.replace(/~~~~~~~/g, "")"""),
    ("a: (b) / 2 / c; r: /x'[/]/", "a: (b) / 2 / c; r: /~~~~~/"),
    ("return /'/.test(s)", "return /~/.test(s)"),
    # a quote never closed on its line is code; a comment never closed runs to the end
    ("a: \"b\nMenu { } /* c\nd", "a: \"b\nMenu { } ~~~~\n~"),
]

CPP_CASES = [
    ('f("a // b"); // "c"', 'f("~~~~~~"); ~~~~~~'),
    ("/* it's */ g('\"', '\\'');", "~~~~~~~~~~ g('~', '~~');"),
    (r'f("\"q\" /* x */"); h();', r'f("~~~~~~~~~~~~~"); h();'),
    # raw strings: quotes, "//" and ")" inside, over lines, with a delimiter and a prefix
    ('f(R"(a " // b)");', 'f(R"~~~~~~~~~~");'),
    ('f(u8R"x(one )"\n two)x"); g();', 'f(u8R"~~~~~~~~\n~~~~~~"); g();'),
    # prefixes; a name ending in R is no raw string
    ("f(L'x', u8\"y\", U\"z\");", "f(L'~', u8\"~\", U\"~\");"),
    ('f(fooR"(a)");', 'f(fooR"~~~");'),
    # a digit separator is no character literal
    ("int n = 1'000'000; char c = 'x';", "int n = 1'000'000; char c = '~';"),
    ("f(0x1'F, 'a');", "f(0x1'F, '~');"),
    # a block comment over lines
    ("a(); /* one\n\"two */ b();", "a(); ~~~~~~\n~~~~~~~ b();"),
]


def expected(written):
    return written.replace("~", " ")


class Code(unittest.TestCase):
    def assert_cases(self, language, cases):
        for source, written in cases:
            with self.subTest(source=source):
                code = source_text.code(source, language)
                self.assertEqual(len(code), len(source))
                self.assertEqual(code, expected(written))

    def test_qml(self):
        self.assert_cases(source_text.QML, QML_CASES)

    def test_cpp(self):
        self.assert_cases(source_text.CPP, CPP_CASES)

    def test_strings_kept(self):
        source = 'color: "#fff" // "#000"\n/* "#111" */ text: `${"#222"}`'
        self.assertEqual(source_text.code(source, source_text.QML, strings=False),
                         expected('color: "#fff" ~~~~~~~~~\n~~~~~~~~~~~~ text: `${"#222"}`'))


class Lines(unittest.TestCase):
    def test_a_line_counted_in_the_code_is_the_files(self):
        source = ('Item {\n    /* Menu {\n    } */\n    text: "a\\\nb // Menu {"\n'
                  '    t: `\n${ `\n` }\n`\n    Menu {\n    }\n}\n')
        code = source_text.code(source, source_text.QML)
        self.assertEqual(code.count("Menu"), 1)
        self.assertEqual(source_text.line_of(code, code.index("Menu")), 10)
        self.assertEqual(source.splitlines()[9].strip(), "Menu {")


class Read(unittest.TestCase):
    def test_the_suffix_names_the_language(self):
        # a backtick opens a template literal in QML, in C++ it is no quote
        source = "a `b // c` d\n"
        cases = [("x.qml", "a `~~~~~~` d\n"), ("x.js", "a `~~~~~~` d\n"), ("x.h", "a `b ~~~~~~~\n"),
                 ("x.cpp", "a `b ~~~~~~~\n")]
        with tempfile.TemporaryDirectory() as folder:
            for name, written in cases:
                with self.subTest(name=name):
                    path = Path(folder) / name
                    path.write_text(source, encoding="utf-8")
                    self.assertEqual(source_text.read(path), expected(written))
            with self.assertRaises(ValueError):
                source_text.read(Path(folder) / "x.txt")


if __name__ == "__main__":
    unittest.main()
