#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Reads the JUnit report that ctest writes (--output-junit) and prints one line, "PASSED FAILED
SKIPPED", then the "SKIPPED: ..." line each skipped test printed, if any, and the "skipped - ROW:
REASON" line of each row a test that ran skipped (tests/harness.py's Tally). ctest keeps only
the first KiB of a passed test's output unless told otherwise (--test-output-size-passed).
Usage: junit_counts.py REPORT.xml"""

import re
import sys
import xml.etree.ElementTree as ElementTree


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[-1])
    suite = ElementTree.parse(sys.argv[1]).getroot()
    cases = suite.findall("testcase")
    failed = sum(case.get("status") == "fail" for case in cases)
    skipped_cases = [case for case in cases if case.find("skipped") is not None]
    print(len(cases) - failed - len(skipped_cases), failed, len(skipped_cases))
    for case in skipped_cases:
        output = case.findtext("system-out") or ""
        reasons = [line for line in output.splitlines() if line.startswith("SKIPPED: ")]
        for reason in reasons or [f"SKIPPED: {case.get('name')}"]:
            print(f"{case.get('name')}: {reason}")
    for case in cases:
        if case.find("skipped") is None:
            for line in (case.findtext("system-out") or "").splitlines():
                if line.startswith("skipped - "):
                    print(f"{case.get('name')}: {line}")
    # The Windows suites count the rows Wine did not start, in their closing line.
    for case in cases:
        for line in (case.findtext("system-out") or "").splitlines():
            counted = re.search(r"; (\d+ rows run once more as Wine did not start them.*)$", line)
            if counted:
                print(f"{case.get('name')}: {counted.group(1)}")


if __name__ == "__main__":
    main()
