#!/usr/bin/env python3
"""Checks that the unity build cannot change which function a call picks.

A unity build compiles several source files of a target as one translation unit, in an order that the
sorted glob of the target's files decides, so a new file shifts which files share a unit. Inside a unit
what one file declares at namespace scope is seen by the files after it:
- a using-directive (`using namespace x;`) at namespace scope, also inside a named or the anonymous
  namespace, puts x's names into the lookups of every later file;
- the anonymous namespaces of the files merge, and `static` functions share the scope they stand in, so
  two file-local functions of the same name with other parameters become one overload set: a call may
  pick the other file's function without any error;
- a using-declaration at namespace scope (`using a::f;`) brings a function into that overload set too;
- a file-local function joins the overload set of the functions of its namespace (the global one, for a
  function in the global anonymous namespace or `static` at global scope), so an unqualified call in a
  later file to such a function of the same name, declared in that file or in a header it includes, may
  pick the file-local one without any error (and a call in the file-local function's own file may pick
  one that an earlier file defines).
A clash of two classes, variables, type aliases or namespace aliases of one name in one scope, and of
two functions with the same parameters, is a compile error, so a unit that shifts shows it; these are not
checked.

So, in every target that `tallowin_unity(<target>)` makes a unity build (the target's files are the
C++ sources under the folder of the CMakeLists.txt that calls it, less those its
`list(FILTER ... EXCLUDE REGEX ...)` drops and those it marks `SKIP_UNITY_BUILD_INCLUSION`, which are
compiled on their own), this checker refuses
- a using-directive at namespace scope, in a source or a header; literal namespaces
  (`std::chrono_literals`, `std::literals`, `Qt::StringLiterals`, any whose last part ends in `literals`)
  are allowed: they hold only literal operators, which a literal's own form selects;
- a name given to a file-local function (in an anonymous namespace, or `static` at namespace scope) in
  more than one file of the target, whatever the scope or parameters (the grouping reshuffles, so the
  whole target counts, not the present unit);
- a name that a namespace-scope using-declaration of one file brings in and that another file's
  file-local function also has, or that two files bring in from different places;
- a file-local function whose name a function of the same namespace with external linkage has (also one
  in an inline namespace of it, whose members every lookup in the namespace finds), declared or defined
  in another file of the target or in a header that a file of the target includes (a quoted `#include`,
  followed through the headers it includes in turn). An include is looked for beside the including file,
  then on the target's include folders as its compile commands in a build tree's compile_commands.json
  name them (`-I`, `-iquote`: the folders of the libraries it links and the generated headers too), then
  in the folder of each unity-built target and at the checkout's root. Where no build tree under the
  checkout compiles the target, an include found nowhere else is looked for by its path's end: every
  source of the checkout (outside build trees) whose path ends with it is read.
Comments and strings are not read (tools/source_text.py); preprocessor lines are skipped, but for the
quoted includes that lead to the headers.

Prints one line per problem (for a name clash, every file and line that has the name) and exits with 1
when there is one.
Usage: check_unity.py [--root DIR]
"""

import json
import os
import re
import shlex
import sys
from collections import defaultdict
from pathlib import Path

import checker_cli
import source_text

SOURCES = {".cpp", ".h"}
UNITY_CALL = re.compile(r"^\s*tallowin_unity\(\s*([\w.+-]+)\s*\)", re.MULTILINE)
EXCLUDE_FILTER = re.compile(r"\blist\(\s*FILTER\s+\w+\s+EXCLUDE\s+REGEX\s+\"([^\"]*)\"\s*\)")
SKIP_BLOCK = re.compile(r"\bset_source_files_properties\(([^)]*?)\bPROPERTIES\s+SKIP_UNITY_BUILD_INCLUSION\s+ON\s*\)",
                        re.DOTALL)
CMAKE_COMMENT = re.compile(r"#[^\n]*")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.MULTILINE)
LITERALS = re.compile(r"(?:^|::)\w*[Ll]iterals$")

# A preprocessor line with its continuations.
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n\\]|\\.)*", re.MULTILINE | re.DOTALL)
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\[\[|\]\]|\S")
NAME = re.compile(r"[A-Za-z_]\w*$")
MACRO = re.compile(r"[A-Z][A-Z0-9_]*$")
USING_DIRECTIVE = re.compile(r"^using\s+namespace\s+([\w:]+)$")
USING_DECLARATION = re.compile(r"^using\s+(?:typename\s+)?((?:::)?(?:\w+\s*::\s*)+(\w+))$")
ALIAS = re.compile(r"^(?:template\s*<.*>\s*)?(?:using|namespace)\s+(\w+)\s*=\s*(.+)$", re.DOTALL)
CLASS_HEAD = re.compile(r"^(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[.*?\]\]\s*)?(\w+)")
# Printers and operators keep the name the language or GoogleTest looks for; one that takes a type its own
# file declares is picked for that type only (a type's name cannot repeat in a unit: that is a compile
# error), so these may repeat.
PRINTER = re.compile(r"^(?:PrintTo|operator\W.*)$")
CLASS_KEYS = {"class", "struct", "union", "enum"}
# Words that may stand before a function's name without naming it; what follows decltype and the
# attribute words in parentheses belongs to them.
WRAPPERS = {"decltype", "alignas", "__attribute__", "__declspec", "noexcept"}


class Scan:
    """What one file declares at namespace scope that a unity unit passes on to the files after it."""

    def __init__(self):
        self.directives = []    # (line, namespace)
        self.functions = []     # (line, name, parameters, namespace) of file-local functions
        self.externals = []     # (line, name, namespace) of functions with external linkage
        self.declarations = []  # (line, name, what it names)
        self.aliases = []       # (line, name, what it stands for, scope) of type and namespace aliases
        self.types = set()      # names of the classes, enumerations and aliases declared at namespace scope


def blank_directives(code):
    return DIRECTIVE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), code)


def strip_macros(tokens):
    """`tokens` without the macro calls (`Q_LOGGING_CATEGORY(lc, "x")`, written in capitals) that stand
    before a declaration without a `;` of their own; a call with nothing after it stays."""
    while len(tokens) > 1 and MACRO.match(tokens[0]) and tokens[1] == "(":
        end = _after_parens(tokens, 1)
        if end >= len(tokens):
            break
        tokens = tokens[end:]
    return tokens


def strip_template_head(tokens):
    """`tokens` without a leading `template <...>` (any number of them) and attributes."""
    i = 0
    while i < len(tokens):
        if tokens[i] == "template" and i + 1 < len(tokens) and tokens[i + 1] == "<":
            depth = 0
            i += 1
            while i < len(tokens):
                depth += {"<": 1, ">": -1}.get(tokens[i], 0)
                i += 1
                if depth == 0:
                    break
        elif tokens[i] == "[[":
            while i < len(tokens) and tokens[i] != "]]":
                i += 1
            i += 1
        else:
            break
    return tokens[i:]


def function_of(tokens):
    """(name, is_static, parameters) when `tokens`, the text before a `{` or `;` at namespace scope, begin a
    function's body or declare one; None for a qualified (member) function, a class, an initializer (a `=`
    outside parentheses: a default argument is none), a type alias or a macro call."""
    tokens = strip_template_head(tokens)
    if not tokens or tokens[0] in CLASS_KEYS or tokens[0] in {"typedef", "using", "friend"}:
        return None
    depth = 0
    for t in tokens:
        depth += {"(": 1, ")": -1}.get(t, 0)
        if t == "=" and depth == 0:
            return None
    angles = 0
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "operator":
            # An operator's name is everything up to its parameter list.
            j = i + 1
            if j < len(tokens) and tokens[j] == "(":
                j += 2  # operator()
            while j < len(tokens) and tokens[j] != "(":
                j += 1
            name = "operator" + "".join(tokens[i + 1:j])
            return _declarator(tokens, i, name)
        if t in WRAPPERS and i + 1 < len(tokens) and tokens[i + 1] == "(":
            i = _after_parens(tokens, i + 1)
            continue
        if t == "<" and i > 0 and NAME.match(tokens[i - 1]):
            angles += 1
        elif t == ">" and angles:
            angles -= 1
        elif t == "(" and angles == 0:
            if i == 0 or not NAME.match(tokens[i - 1]):
                return None
            return _declarator(tokens, i - 1, tokens[i - 1])
        i += 1
    return None


def _after_parens(tokens, i):
    depth = 0
    while i < len(tokens):
        depth += {"(": 1, ")": -1}.get(tokens[i], 0)
        i += 1
        if depth == 0:
            break
    return i


def _declarator(tokens, at, name):
    """The function named at `tokens[at]`, if something (its return type) stands before it and no `::`
    qualifies it."""
    before = tokens[:at]
    if not before or before[-1] == "::" or name in {"if", "for", "while", "switch", "return", "catch"}:
        return None
    if tokens[at + 2:at + 3] in (["*"], ["&"], ["&&"]) or tokens[at + 1:at + 3] in (["(", "*"], ["(", "&"]):
        return None  # a pointer or reference to a function: `void (*handler)(int);`
    return name, "static" in before, set(tokens[at + 1:])


def scan(code):
    """The using-directives, file-local functions, using-declarations, aliases and type names at namespace
    scope of `code` (comments and literals blanked)."""
    code = blank_directives(code)
    result = Scan()
    scopes = []  # the enclosing namespaces: "" for an anonymous one, the name for others, "extern" for a linkage block
    head = []    # the tokens since the last `;`, `{` or `}` at namespace scope
    offsets = []  # where each of them stands in `code`
    parens = 0
    matches = list(TOKEN.finditer(code))
    i = 0

    def skip_block(k):
        """The index after the `}` that closes the `{` at matches[k]."""
        depth = 0
        while k < len(matches):
            t = matches[k].group(0)
            depth += {"{": 1, "}": -1}.get(t, 0)
            k += 1
            if depth == 0:
                break
        return k

    while i < len(matches):
        match = matches[i]
        t = match.group(0)
        if t == "(":
            parens += 1
        elif t == ")":
            parens = max(0, parens - 1)
        if t == "{" and parens:
            i = skip_block(i)  # a braced argument or default value inside the declaration
            head.append("{}")
            offsets.append(match.start())
            continue
        if t == "{":
            offsets = offsets[len(offsets) - len(strip_macros(head)):]
            head = strip_macros(head)
            head_line = source_text.line_of(code, offsets[0]) if offsets else 0
            words = strip_template_head(head)
            inline = words[:1] == ["inline"]
            if inline:
                words = words[1:]
            if words[:1] == ["namespace"] and "=" not in words:
                scopes.append(namespace_name(words[1:], inline))
                head, offsets = [], []
                i += 1
                continue
            if words[:1] == ["extern"] and set(words[1:]) == {'"'}:  # extern "C" { (the literal is blanked)
                scopes.append("extern")
                head, offsets = [], []
                i += 1
                continue
            function = function_of(head)
            i = skip_block(i)
            if function is not None:
                name, is_static, parameters = function
                if is_static or "" in scopes:
                    result.functions.append((head_line, name, parameters, namespace_of(scopes)))
                else:
                    result.externals.append((head_line, name, namespace_of(scopes)))
                head, offsets = [], []
            elif head[-1:] == [")"]:  # a macro's body (`TEST(Suite, Name) { }`) or a lambda's
                head, offsets = [], []
            else:
                if kind := CLASS_HEAD.match(" ".join(words)):
                    result.types.add(kind.group(1))
                head.append("{}")  # a class body or an initializer: the declaration goes on to its `;`
                offsets.append(match.start())
            continue
        if t == "}":
            if scopes:
                scopes.pop()
            head, offsets = [], []
            i += 1
            continue
        if t == ";" and not parens:
            offsets = offsets[len(offsets) - len(strip_macros(head)):]
            head = strip_macros(head)
            head_line = source_text.line_of(code, offsets[0]) if offsets else 0
            statement = " ".join(head).replace(" :: ", "::").replace(":: ", "::").replace(" ::", "::")
            if directive := USING_DIRECTIVE.match(statement):
                result.directives.append((head_line, directive.group(1)))
            elif declaration := USING_DECLARATION.match(statement):
                target = re.sub(r"\s+", "", declaration.group(1)).lstrip(":")
                result.declarations.append((head_line, declaration.group(2), target))
            elif alias := ALIAS.match(statement):
                scope = "::".join(name or "(anonymous)" for name in scopes if name != "extern")
                result.aliases.append((head_line, alias.group(1), re.sub(r"\s+", "", alias.group(2)), scope))
                result.types.add(alias.group(1))
            elif kind := CLASS_HEAD.match(" ".join(strip_template_head(head))):
                result.types.add(kind.group(1))
            elif (function := function_of(head)) is not None:
                # A function's declaration. (A variable with an initializer in parentheses reads the same
                # and is taken for one: a name it shares with a file-local function is renamed as well.)
                name, is_static, _ = function
                if not is_static and "" not in scopes:
                    result.externals.append((head_line, name, namespace_of(scopes)))
            head, offsets = [], []
            i += 1
            continue
        head.append(t)
        offsets.append(match.start())
        i += 1
    return result


def namespace_name(words, inline):
    """The scope that `namespace <words> {` opens: "" for an anonymous one, else its name, in which an
    inline namespace (`inline namespace v2`, `namespace app::inline v2`) is written "inline v2"."""
    if not words or words[0] == "[[":
        return ""
    parts = " ".join(words).split("::")
    parts = [part.strip() for part in parts]
    if inline:
        parts[-1] = "inline " + parts[-1]
    return "::".join(parts)


def namespace_of(scopes):
    """The named namespace that the enclosing `scopes` stand for ("" for the global one): anonymous
    namespaces and linkage blocks add nothing to it, and neither do inline namespaces, whose members
    every lookup in the enclosing namespace finds as its own."""
    return "::".join(part for name in scopes if name not in ("", "extern")
                     for part in name.split("::") if not part.startswith("inline "))


def cmake_string(quoted):
    """The value of a quoted CMake argument (`"a\\\\.cpp"` is `a\\.cpp`)."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), quoted)


def cmake_lists(root):
    """Every CMakeLists.txt of the checkout, not looking into build trees (a CMakeCache.txt beside) or
    hidden folders."""
    found = []
    for folder, folders, files in os.walk(root):
        if "CMakeCache.txt" in files:
            folders[:] = []
            continue
        folders[:] = sorted(name for name in folders if not name.startswith("."))
        if "CMakeLists.txt" in files:
            found.append(Path(folder) / "CMakeLists.txt")
    return found


def unity_targets(root):
    """(target, folder, files) for every unity-built target: the C++ sources under the folder of the
    CMakeLists.txt that calls tallowin_unity, less those it filters out or compiles on their own."""
    targets = []
    for cmake in cmake_lists(root):
        text = CMAKE_COMMENT.sub("", cmake.read_text(encoding="utf-8", errors="replace"))
        names = UNITY_CALL.findall(text)
        if not names:
            continue
        folder = cmake.parent
        excludes = [re.compile(cmake_string(pattern)) for pattern in EXCLUDE_FILTER.findall(text)]
        alone = {(folder / name).resolve() for block in SKIP_BLOCK.findall(text) for name in block.split()}
        files = [path for path in sorted(folder.rglob("*"))
                 if path.suffix in SOURCES and path.is_file()
                 and not any(pattern.search(path.as_posix()) for pattern in excludes)
                 and path.resolve() not in alone]
        for name in names:
            targets.append((name, folder, files))
    return targets


def normal(path):
    """`path` absolute, without `.` and `..` (symbolic links stay as they are: quicker than resolving)."""
    return Path(os.path.normpath(os.path.abspath(path)))


def build_trees(root):
    """The build trees directly under `root` (folders with a CMakeCache.txt) that hold a compile database
    (compile_commands.json, which CMAKE_EXPORT_COMPILE_COMMANDS writes when CMake configures)."""
    return [folder for folder in sorted(root.iterdir())
            if folder.is_dir() and (folder / "CMakeCache.txt").is_file()
            and (folder / "compile_commands.json").is_file()]


def include_folders(root, names):
    """target -> the folders in which its compile commands look for a quoted include (`-I`, `-iquote`), in
    order, from the compile databases of the build trees under `root`: the target's own folders, those of
    the libraries it links and the build's generated headers. The commands of a target are those whose
    object goes to `CMakeFiles/<target>.dir/`. A target that no database compiles is left out."""
    folders = defaultdict(list)
    for tree in build_trees(root):
        try:
            entries = json.loads((tree / "compile_commands.json").read_text(encoding="utf-8", errors="replace"))
        except ValueError:
            continue
        for entry in entries if isinstance(entries, list) else []:
            arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
            output = entry.get("output") or next(
                (arguments[k + 1] for k, a in enumerate(arguments[:-1]) if a == "-o"), "")
            target = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
            if not target or target.group(1) not in names:
                continue
            directory = Path(entry.get("directory") or tree)
            for k, argument in enumerate(arguments):
                folder = None
                for flag in ("-iquote", "-I"):
                    if argument == flag and k + 1 < len(arguments):
                        folder = arguments[k + 1]
                    elif argument.startswith(flag) and argument != flag:
                        folder = argument[len(flag):]
                    if folder is not None:
                        break
                if folder is not None:
                    found = normal(directory / folder)
                    if found not in folders[target.group(1)]:
                        folders[target.group(1)].append(found)
    return folders


def checkout_files(root):
    """file name -> the C++ sources of that name in the checkout, outside build trees and hidden folders."""
    files = defaultdict(list)
    for folder, folders, names in os.walk(root):
        if "CMakeCache.txt" in names:
            folders[:] = []
            continue
        folders[:] = sorted(name for name in folders if not name.startswith("."))
        for name in names:
            if Path(name).suffix in SOURCES:
                files[name].append(normal(Path(folder) / name))
    return files


class Sources:
    """The files the checker reads for one target, each scanned once (`cache` is shared by the targets):
    what it declares and the headers it includes."""

    def __init__(self, root, folders, by_name, cache):
        self.root = root
        self.folders = folders  # where a quoted include is looked for after the including file's folder
        # None when `folders` are the target's include folders from its compile commands; else the
        # checkout's sources by file name, where an include found nowhere else is looked for by its path's end.
        self.by_name = by_name
        self.scans = cache.setdefault("scans", {})
        self.found = cache.setdefault("found", {})  # path -> whether it is a C++ source that exists
        self.includes = {}

    def scan(self, path):
        if path not in self.scans:
            text = path.read_text(encoding="utf-8", errors="replace")
            self.scans[path] = (scan(source_text.code(text, source_text.language_of(path))), INCLUDE.findall(text))
        if path not in self.includes:
            self.includes[path] = [found for name in self.scans[path][1] for found in self.resolve(path, name)]
        return self.scans[path][0]

    def resolve(self, path, name):
        """The files a quoted include of `name` in `path` reads: the first found on the folders, else (with no
        include folders from the build) every source of the checkout whose path ends with `name`."""
        for folder in [path.parent, *self.folders, self.root]:
            candidate = normal(folder / name)
            if candidate not in self.found:
                self.found[candidate] = candidate.suffix in SOURCES and candidate.is_file()
            if self.found[candidate]:
                return [candidate]
        if self.by_name is None or ".." in Path(name).parts:
            return []
        end = "/" + Path(name).as_posix().lstrip("./")
        return [candidate for candidate in self.by_name.get(Path(name).name, [])
                if candidate.as_posix().endswith(end)]

    def included(self, files):
        """The headers that `files` include, directly or through other headers, that are not among them."""
        own = {normal(path) for path in files}
        seen, pending = set(), list(own)
        while pending:
            path = pending.pop()
            self.scan(path)
            for header in self.includes[path]:
                if header not in seen and header not in own:
                    seen.add(header)
                    pending.append(header)
        return sorted(seen)

    def shown(self, path):
        try:
            return path.relative_to(self.root).as_posix()
        except ValueError:
            return path.as_posix()


def check_target(sources, name, files):
    problems = []
    functions = defaultdict(list)     # name -> [(file, line)]
    local = defaultdict(list)         # (namespace, name) -> [(file, line)] of file-local functions
    declarations = defaultdict(list)  # name -> [(file, line, target)]
    aliases = defaultdict(list)       # name -> [(file, line, target, scope)]
    for path in files:
        shown = sources.shown(path)
        found = sources.scan(normal(path))
        for line, namespace in found.directives:
            if not LITERALS.search(namespace):
                problems.append(f"{shown}:{line}: 'using namespace {namespace};' at namespace scope reaches the "
                                f"files after this one in a unity unit of {name}; qualify the names or declare "
                                f"them one by one")
        for line, function, parameters, namespace in found.functions:
            if not (PRINTER.match(function) and parameters & found.types):
                functions[function].append((shown, line))
                local[(namespace, function)].append((shown, line))
        for line, declared, target in found.declarations:
            declarations[declared].append((shown, line, target))
        for line, alias, target, scope in found.aliases:
            aliases[alias].append((shown, line, target, scope))

    # The functions of external linkage that the unit's files see: their own, and those of the headers
    # they include from elsewhere (another target's).
    externals = defaultdict(list)  # (namespace, name) -> [file:line]
    for path in [*(normal(path) for path in files), *sources.included(files)]:
        for line, function, namespace in sources.scan(path).externals:
            if (namespace, function) in local:
                externals[(namespace, function)].append((sources.shown(path), line))

    for function, places in sorted(functions.items()):
        files_with = {shown for shown, _ in places}
        if len(files_with) > 1:
            where = ", ".join(f"{shown}:{line}" for shown, line in places)
            problems.append(f"{name}: file-local function '{function}' in {len(files_with)} files ({where}); "
                            f"a unity unit makes them one overload set: give each its own name")
    for (namespace, function), places in sorted(externals.items()):
        helpers = local[(namespace, function)]
        if any(shown != helper for shown, _ in places for helper, _ in helpers):
            scope = f"namespace {namespace}" if namespace else "the global namespace"
            where = ", ".join([f"{shown}:{line} (file-local)" for shown, line in helpers] +
                              [f"{shown}:{line}" for shown, line in places])
            problems.append(f"{name}: file-local function '{function}' meets a function of {scope} of that name in "
                            f"another file ({where}); a unity unit makes them one overload set: give the "
                            f"file-local one its own name")
    for declared, places in sorted(declarations.items()):
        targets = {target for _, _, target in places}
        others = [(shown, line) for shown, line in functions.get(declared, [])
                  if shown not in {place[0] for place in places}]
        if len(targets) > 1 or others:
            where = ", ".join([f"{shown}:{line} (using {target})" for shown, line, target in places] +
                              [f"{shown}:{line} (file-local function)" for shown, line in others])
            problems.append(f"{name}: '{declared}' declared at namespace scope as different functions ({where}); "
                            f"a unity unit makes them one overload set: qualify the calls or rename")
    for alias, places in sorted(aliases.items()):
        # In one scope two aliases of a name for different things do not compile together; in two scopes
        # the nearer one hides the other without an error.
        if any(a[2] != b[2] and a[3] != b[3] for a in places for b in places):
            where = ", ".join(f"{shown}:{line} ({scope or 'global'}: = {target})"
                              for shown, line, target, scope in places)
            problems.append(f"{name}: alias '{alias}' stands for different things in different scopes ({where}); "
                            f"in a unity unit the nearer one hides the other: give each its own name")
    return problems


def check(root):
    problems = []
    root = normal(root)
    targets = unity_targets(root)
    target_folders = [folder for _, folder, _ in targets]
    built = include_folders(root, {name for name, _, _ in targets})
    by_name = None
    cache = {}
    for name, _, files in targets:
        if name in built:
            sources = Sources(root, [*built[name], *target_folders], None, cache)
        else:
            by_name = by_name if by_name is not None else checkout_files(root)
            sources = Sources(root, target_folders, by_name, cache)
        problems.extend(check_target(sources, name, files))
    return problems


def summary(count):
    return (f"{count} declaration(s) that a unity unit passes on to the files after them "
            f"(docs/decisions/build-and-toolchain.md)")


def main():
    return checker_cli.main(check, __doc__, summary)


if __name__ == "__main__":
    sys.exit(main())
