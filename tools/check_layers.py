#!/usr/bin/env python3
"""Checks that the includes of app/, common/ and workers/ only point the allowed ways, and that only the
writers write the tables.

The folders of app/ are layers: core <- data <- services <- models <- shared/dialogs <- features <-
composition, with platform (the ports to the operating system), l10n (the message tables) and shared
(screen ports and shared widgets) beside core. models holds the read models and writers several features
share, shared/dialogs the dialogs and sheets several features open, so that no feature includes another:
a file under features/<a>/ may include features/<a>/ but no other feature's folder. A folder may include
itself and the folders it lists below; the composition root may include every layer. common/ holds what
the application and the recogniser worker share and includes nothing of app/; workers/ may include their
own folder, common/ and core.

The speech services (app/services/speech/) are parts within the services layer, kept apart the same way:
workers/ (the application's end of the worker processes), models/ (the model store), live/ (the on-device
live engines), cloud/ (transcription on a server) and speakers/ (speaker separation) may include their own
folder and the parts SPEECH_ALLOWED lists; the files directly in speech/ are the types every part shares,
which include no part, and the service's face (SPEECH_FACE), which may include every part. So no part
reaches one above or beside it, and the types cannot bring a part back into another.

Where the tables are written (docs/architecture.md, "Writes and freshness"): only in models/, data/ and
services/ and in the few writers of a feature named in FEATURE_WRITERS; so is DataReaders::changed called.
Elsewhere in app/ these are refused, found by their spelling in the file itself (comments and string
literals are skipped):
- a call of DataReaders::changed;
- the database's raw statements and the writes named so wherever they are called (insertOrIgnore,
  insertOnConflictUpdate, deleteWhere, customUpdate, customStatement);
- insert, update or deleteAll on what an accessor call gives (`database->bookmarks().insert(`) or on a
  variable the same file declares with a table's type (`RecordingsTable& table`, `RecordingsTable* table`);
- a method not beginning with "get" on a variable the same file declares with a repository's type
  (`std::shared_ptr<TranscriptRepository> transcripts`, `RecordingRepository& recordings`) or on what a
  repository's provider gives (`read(transcriptRepositoryProvider)->save(`).
What it does not catch: a table or repository held in a variable declared `auto` (`auto& table =
database->recordings(); table.insert(...)`, `auto transcripts = ref.read(...)`), a member or parameter
declared in another file, or a write reached through a helper function outside the writer layers. It
keeps the writes inside the writer folders; that each kind of write has one writer within them is kept
by review, not here.

Prints one line per include that points the wrong way or write out of place, and exits with 1 when
there is one.
Usage: check_layers.py [--root DIR]
"""

import re
import sys
from pathlib import Path

import checker_cli
import source_text

FOUNDATION = {"core", "platform", "l10n"}

# Which layers (top folders of app/ and of the include path, or the sub-folders below) each layer may
# include, besides itself.
ALLOWED = {
    "core": {"platform"},
    "platform": {"core"},
    "l10n": {"core", "platform"},
    "shared": FOUNDATION,
    "data": FOUNDATION,
    "services": FOUNDATION | {"shared", "data"},
    "models": FOUNDATION | {"data", "services"},
    "shared/dialogs": FOUNDATION | {"shared", "data", "services", "models"},
    "features": FOUNDATION | {"shared", "data", "services", "models", "shared/dialogs"},
    "composition": None,  # every layer
}
APP_LAYERS = set(ALLOWED)
# Sub-folders that are layers of their own, above the layer of their top folder.
SUB_LAYERS = {"shared/dialogs"}
COMMON_FOLDERS = {"live_stt"}
WORKER_ALLOWED = COMMON_FOLDERS | {"core"}

# The parts of the speech services: the sub-folders of services/speech/ and which of them each may include
# besides itself. "types" are the files directly in services/speech/ but the face; every part may include
# them, and they include no part.
SPEECH = ("services", "speech")
SPEECH_ALLOWED = {
    "types": set(),
    "workers": {"types"},
    "models": {"types", "workers"},
    "live": {"types", "workers", "models"},
    "cloud": {"types", "workers", "models"},
    "speakers": {"types", "workers", "models"},
    "face": None,  # every part
}
SPEECH_PARTS = set(SPEECH_ALLOWED) - {"types", "face"}
# The service's face: the files directly in services/speech/ that build the engines' providers and hold the
# one of the current recording (without the suffix: the header and the source). No part includes them.
SPEECH_FACE = {"speech_service", "speech_service_provider", "stt_providers"}

# Where the tables are written (paths below app/).
WRITER_LAYERS = {"models", "data", "services"}
# The writers of a feature that only that feature writes (without the suffix: the header and the source).
FEATURE_WRITERS = {
    "features/courses/providers/course_hub_actions",
    "features/knowledge/providers/knowledge_actions",
    "features/lecture/providers/lecture_transcript_actions",
}

ANNOUNCE = re.compile(r"\bDataReaders\s*::\s*changed\s*\(")
# Writes whose names say so whatever they are called on.
PLAIN_WRITE = re.compile(r"(?:\.|->)\s*(insertOrIgnore|insertOnConflictUpdate|deleteWhere|customUpdate|customStatement)"
                         r"\s*\(")
# insert, update and deleteAll on a table: on what an accessor gives (`database->bookmarks().insert(`) or on
# a variable declared as a table (`const RecordingsTable& table`).
TABLE_METHOD = r"(insert|update|deleteAll)\s*\("
ACCESSOR_WRITE = re.compile(r"\b\w+\s*\(\s*\)\s*(?:\.|->)\s*" + TABLE_METHOD)
TABLE_VARIABLE = re.compile(r"\b\w+Table\s*[&*]\s*(\w+)")
# A repository's writes are its methods that do not begin with "get": on a variable declared as one
# (`std::shared_ptr<TranscriptRepository> transcripts`, `RecordingRepository& recordings`) or on what
# its provider gives.
REPOSITORY_VARIABLE = re.compile(r"\b\w+Repository\s*(?:>\s*|[&*]\s*)(\w+)")
REPOSITORY_METHOD = r"(?!get[A-Z])(\w+)\s*\("
PROVIDED_REPOSITORY_WRITE = re.compile(r"\b\w+RepositoryProvider\s*\)\s*->\s*" + REPOSITORY_METHOD)

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield line, match.group(1)


def first_folder(include):
    parts = include.split("/")
    return parts[0] if len(parts) > 1 else None


def layer_of(parts):
    """The layer of a path given as its folders and file name below app/ (or of an include path)."""
    if len(parts) > 2 and "/".join(parts[:2]) in SUB_LAYERS:
        return "/".join(parts[:2])
    return parts[0] if len(parts) > 1 else None


def feature_of(parts):
    """The feature folder of a path below app/features/, None for a file directly in it."""
    return parts[1] if len(parts) > 2 and parts[0] == "features" else None


def speech_part(parts):
    """The part of the speech services of a path given as its folders and file name below app/ (or of an
    include path); None outside services/speech/, "" for a sub-folder that is no part."""
    if tuple(parts[:2]) != SPEECH or len(parts) < 3:
        return None
    if len(parts) == 3:
        return "face" if Path(parts[2]).stem in SPEECH_FACE else "types"
    return parts[2] if parts[2] in SPEECH_PARTS else ""


def speech_violation(part, target):
    if not part or not target or target == part:
        return False
    allowed = SPEECH_ALLOWED[part]
    return allowed is not None and target not in allowed


def app_violation(layer, target):
    if target is None or target == layer:
        return False
    if target in COMMON_FOLDERS:
        return False
    if target not in APP_LAYERS:
        return False  # not a layer of ours (a generated or third-party path)
    allowed = ALLOWED[layer]
    return allowed is not None and target not in allowed


def sources(folder):
    if not folder.is_dir():
        return []
    return sorted(p for p in folder.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)


def writes(path):
    """(line, what) for every table write and announcement in the file."""
    text = source_text.read(path)
    found = []

    def note(match, what):
        found.append((source_text.line_of(text, match.start()), what))

    for match in ANNOUNCE.finditer(text):
        note(match, "DataReaders::changed")
    for match in PLAIN_WRITE.finditer(text):
        note(match, f"the table write {match.group(1)}")
    for match in ACCESSOR_WRITE.finditer(text):
        note(match, f"the table write {match.group(1)}")
    tables = set(TABLE_VARIABLE.findall(text))
    if tables:
        on_table = re.compile(r"\b(?:" + "|".join(sorted(tables)) + r")\s*(?:\.|->)\s*" + TABLE_METHOD)
        for match in on_table.finditer(text):
            note(match, f"the table write {match.group(1)}")
    repositories = set(REPOSITORY_VARIABLE.findall(text))
    if repositories:
        on_repository = re.compile(r"\b(?:" + "|".join(sorted(repositories)) + r")\s*(?:\.|->)\s*" +
                                   REPOSITORY_METHOD)
        for match in on_repository.finditer(text):
            note(match, f"the repository write {match.group(1)}")
    for match in PROVIDED_REPOSITORY_WRITE.finditer(text):
        note(match, f"the repository write {match.group(1)}")
    return sorted(set(found))


def may_write(parts, path):
    if parts[0] in WRITER_LAYERS:
        return True
    return "/".join(parts)[: -len(path.suffix)] in FEATURE_WRITERS


def check(root):
    problems = []
    app = root / "app"
    for path in sources(app):
        parts = path.relative_to(app).parts
        layer = layer_of(parts)
        if layer not in APP_LAYERS:
            problems.append(f"{path.relative_to(root)}: folder '{parts[0]}' is no known layer")
            continue
        feature = feature_of(parts)
        part = speech_part(parts)
        if part == "":
            problems.append(f"{path.relative_to(root)}: folder '{parts[2]}' is no known part of services/speech")
            continue
        if not may_write(parts, path):
            for line, what in writes(path):
                problems.append(f"{path.relative_to(root)}:{line}: {what} outside the writers"
                                " (models/, data/, services/, FEATURE_WRITERS)")
        for line, include in includes(path):
            target_parts = include.split("/")
            target = layer_of(target_parts)
            if app_violation(layer, target):
                problems.append(f"{path.relative_to(root)}:{line}: {layer} may not include {include}")
            elif layer == "features" and target == "features" and feature_of(target_parts) != feature:
                owner = f"features/{feature}" if feature else "a file directly in features/"
                problems.append(f"{path.relative_to(root)}:{line}: {owner} may not include {include}"
                                " (another feature's file)")
            elif speech_violation(part, speech_part(target_parts)):
                owner = f"services/speech/{part}/" if part in SPEECH_PARTS else "a type of services/speech/"
                problems.append(f"{path.relative_to(root)}:{line}: {owner} may not include {include}"
                                " (a part of the speech services above or beside it)")
    for path in sources(root / "common"):
        for line, include in includes(path):
            target = first_folder(include)
            if target is not None and target not in COMMON_FOLDERS:
                problems.append(f"{path.relative_to(root)}:{line}: common may not include {include}")
    for path in sources(root / "workers"):
        for line, include in includes(path):
            target = first_folder(include)
            if target is not None and target not in WORKER_ALLOWED:
                problems.append(f"{path.relative_to(root)}:{line}: a worker may not include {include}")
    return problems


def summary(count):
    return (f"{count} include(s) point the wrong way or write(s) lie outside the writers; see"
            " docs/architecture.md (Which layer may include which; The speech services' parts; Writes and"
            " freshness)")


def main():
    return checker_cli.main(check, __doc__, summary)


if __name__ == "__main__":
    sys.exit(main())
