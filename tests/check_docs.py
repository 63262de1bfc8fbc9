#!/usr/bin/env python3
"""Checks that the documents name the output failures a user meets most by the numbers the
program gives them (which its unit and end-to-end tests hold it to): the README's failure table
and the manual page.

Usage: check_docs.py SOURCE_DIRECTORY"""

import os
import re
import sys

from harness import Tally

# Each number with the words the README's EInOutError row gives it.
NUMBERS = {112: "disk full", 232: "the pipe's reader has gone", 6: "no standard output",
           223: "a file-size limit", 29: "a write fault"}


def main():
    source = sys.argv[1]
    tally = Tally()
    readme = open(os.path.join(source, "README.md")).read()
    row = re.search(r"^\| `EInOutError` \|.*$", readme, re.MULTILINE)
    tally.Check("the README's failure table names each number",
                [f"no '{number}: {words}'" for number, words in NUMBERS.items()
                 if not row or f"{number}: {words}" not in row.group(0)])
    manual = open(os.path.join(source, "docs", "tarmiq.1.in")).read()
    tally.Check("the manual page names each number",
                [f"no {number}" for number in NUMBERS if not re.search(rf"\b{number}:", manual)])
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
