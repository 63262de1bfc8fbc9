#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""The rule the Windows suites re-run rows by, on stand-ins of what a row leaves: a start that
did not happen (cmd's 9009, the launcher's 250 for a row that runs through it, Wine's client
error on standard error) is told apart from the program's answer, however wrong; each row is
run once more at most and counted in the closing line; more than the limit fails the run.
Usage: check_reruns.py"""

import contextlib
import io
import sys

from harness import CheckArguments, NotStarted, Reruns, Tally

# What a row left (status, standard error, whether it ran through the launcher), and whether
# Wine is to blame.
ROWS = [
    ("cmd found no program", 9009, b"", False, True),
    ("the launcher could not start it", 250, b"", True, True),
    ("Wine's client lost its server", 1, b"wine client error:104: read: Connection reset by peer\n", False, True),
    ("its loader could not start it", 1, b"wine: could not load kernel32.dll, status c0000135\n", False, True),
    ("a wrong answer", 1, b"", False, False),
    ("a wrong report", 1, b"Exception EInOutError in module TARMIQ.EXE at 00001234.\nI/O error 5.\r\n", False, False),
    ("a crash", 0xC0000005, b"", False, False),
    ("250 from the program itself, no launcher", 250, b"", False, False),
    ("the usage screen", 255, b"", False, False),
]


def RuleProblems():
    for name, status, err, launched, blamed in ROWS:
        why = NotStarted(status, err, launched)
        if bool(why) != blamed:
            yield f"{name}: {'re-run' if why else 'not re-run'} ({why})"


def CountProblems():
    problems = []
    reruns = Reruns()
    with contextlib.redirect_stdout(io.StringIO()):
        for index in range(Reruns.LIMIT):
            reruns.Add("case", f"row {index}", "a stand-in")
    if list(reruns.Problems()) or f"; {Reruns.LIMIT} rows run once more" not in reruns.Summary():
        problems.append(f"at the limit: {list(reruns.Problems())}, {reruns.Summary()!r}")
    with contextlib.redirect_stdout(io.StringIO()):
        reruns.Add("case", "one more", "a stand-in")
    if not list(reruns.Problems()):
        problems.append("past the limit the run does not fail")
    if "; 0 rows run once more" not in Reruns().Summary():
        problems.append(f"a run without re-runs does not say so: {Reruns().Summary()!r}")
    return problems


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    tally = Tally()
    tally.Check("a start that did not happen is told from the program's answer", RuleProblems())
    tally.Check("re-runs are counted, and past the limit fail the run", CountProblems())
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
