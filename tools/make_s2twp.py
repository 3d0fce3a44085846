#!/usr/bin/env python3
"""Writes the Simplified-to-Traditional (Taiwan) dictionary asset from the OpenCC dictionaries.

The OpenCC binary dictionaries (.ocd2) are turned into text with `opencc_dict`, then merged into one
file of three sections in the order the converter applies them:

  #S  Simplified to Traditional phrases, then characters
  #P  phrases used in Taiwan
  #V  variant characters used in Taiwan

Each entry is "key<TAB>value" with LF line ends. Where OpenCC lists several candidates for a key, the
first one is kept (it is the one OpenCC itself uses). Within a section a key keeps its first entry, so a
phrase entry wins over a character entry with the same key, as in OpenCC's own dictionary group.
"""

import argparse
import os
import subprocess
import sys
import tempfile

SECTIONS = (
    ("S", ("STPhrases", "STCharacters")),
    ("P", ("TWPhrases",)),
    ("V", ("TWVariants",)),
)


def read_text_dictionary(opencc_dict, dict_dir, name, work_dir):
    source = os.path.join(dict_dir, name + ".ocd2")
    target = os.path.join(work_dir, name + ".txt")
    subprocess.run([opencc_dict, "-i", source, "-o", target, "-f", "ocd2", "-t", "text"],
                   check=True, stdout=subprocess.DEVNULL)
    entries = []
    with open(target, encoding="utf-8", newline="") as handle:
        for number, line in enumerate(handle, 1):
            line = line.rstrip("\r\n")
            if not line:
                continue
            key, tab, candidates = line.partition("\t")
            first = candidates.split(" ")[0]
            if not tab or not key or not first or "\r" in key or "\r" in first:
                raise ValueError(f"{name}.txt:{number}: unexpected line {line!r}")
            entries.append((key, first))
    if not entries:
        raise ValueError(f"{name}: no entries")
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--opencc-dict", required=True, help="the opencc_dict program")
    parser.add_argument("--dict-dir", required=True, help="folder holding the OpenCC .ocd2 files")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    lines = []
    with tempfile.TemporaryDirectory() as work_dir:
        for section, names in SECTIONS:
            lines.append("#" + section)
            seen = set()
            for name in names:
                for key, value in read_text_dictionary(args.opencc_dict, args.dict_dir, name, work_dir):
                    if key in seen:
                        continue
                    seen.add(key)
                    lines.append(key + "\t" + value)

    output_dir = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(output_dir, exist_ok=True)
    # Written beside the target and renamed, so an interrupted build never leaves half a dictionary.
    fd, partial = tempfile.mkstemp(dir=output_dir, prefix=".s2twp.", suffix=".part")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as handle:
            handle.write("\n".join(lines) + "\n")
        os.chmod(partial, 0o644)
        os.replace(partial, args.output)
    except BaseException:
        os.unlink(partial)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main())
