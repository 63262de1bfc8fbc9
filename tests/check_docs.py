#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks that the documents name the output failures a user meets most by the numbers the
program gives them: the README's failure table and the manual page each name every number of
harness.OUTPUT_FAILURES with its words, the table the end-to-end suite holds the program to.

Usage: check_docs.py SOURCE_DIRECTORY"""

import os
import re
import sys

from harness import OUTPUT_FAILURES, Tally


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit(__doc__.strip().splitlines()[-1])
    source = sys.argv[1]
    tally = Tally()
    readme = open(os.path.join(source, "README.md")).read()
    row = re.search(r"^\| `EInOutError` \|.*$", readme, re.MULTILINE)
    tally.Check("the README's failure table names each number",
                [f"no '{failure.number}: {failure.readme}'" for failure in OUTPUT_FAILURES.values()
                 if not row or f"{failure.number}: {failure.readme}" not in row.group(0)])
    # The manual page's lines are filled, so its words may break across lines.
    manual = " ".join(open(os.path.join(source, "docs", "tarmiq.1.in")).read().split())
    tally.Check("the manual page names each number",
                [f"no '{failure.number}: {failure.manual}'" for failure in OUTPUT_FAILURES.values()
                 if f"{failure.number}: {failure.manual}" not in manual])
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
