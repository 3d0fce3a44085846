"""The command line that the source checkers of tools/ share: `--root DIR` (the checkout by default),
one line per problem found, a summary on standard error and exit status 1 when there is a problem."""

import argparse
import sys
from pathlib import Path


def main(check, doc, summary):
    """Runs `check(root)` (a list of problem lines); `summary(count)` is the line printed after them."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--root", default=str(Path(__file__).resolve().parent.parent))
    args = parser.parse_args()
    problems = check(Path(args.root))
    for problem in problems:
        print(problem)
    if problems:
        print(summary(len(problems)), file=sys.stderr)
        return 1
    return 0
