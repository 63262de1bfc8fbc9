#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Finds, in the project's shell scripts, a pipe into a reader that may stop reading before the
writer has written everything: head, grep -q, -l or -m, a lone read, sed's q. Under pipefail the
writer's SIGPIPE or EPIPE then fails the pipeline, or not, by the timing of its writes: Python
with PYTHONUNBUFFERED=1 writes a line's text and its line feed apart, and fails on the second.
Take the whole output into a variable, or give the reader a file or a here-string.

Usage: tests/check_pipes.py SOURCE | self-test"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import CheckArguments, Tally  # noqa: E402

# A pipe (not ||) into a reader that can end early, at the start of a command.
EARLY_READER = re.compile(r"""(?<![|>])\|(?!\|)\s*(?:\\\n\s*)?(?:
      head\b
    | grep\s+(?:-\S+\s+)*-[A-Za-z]*[qlm]
    | grep\s+(?:\S+\s+)*--(?:quiet|silent|files-with-matches|max-count)
    | read\b
    | sed\s+(?:-\S+\s+)*['"][^'"]*\bq\b)""", re.VERBOSE)


def ShellScripts(source):
    """The committed shell scripts: by their name, or by their first line."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True).stdout
    for name in sorted(filter(None, listed.decode().split("\0"))):
        path = os.path.join(source, name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as handle:
            first = handle.readline()
        if name.endswith(".sh") or name == ".ci/run" or re.match(rb"#!.*\b(ba|da)?sh\b", first):
            yield name, path


def Findings(text):
    """The line numbers of each early reader in a script's text, comments left out."""
    uncommented = re.sub(r"(?m)(^|\s)#.*$", r"\1", text)
    return [uncommented.count("\n", 0, match.start()) + 1 for match in EARLY_READER.finditer(uncommented)]


def SelfTestProblems():
    problems = []
    for text, found in (("x=$(manifest presets | head -n 1)\n", [1]),
                        ("dpkg -l |\n  grep -qx foo || true\n", [1]),
                        ("list | grep -c x\n", []),
                        ("a || head -n 1 file\n", []),
                        ("x=$(head -n 1 <<<\"$y\")\n", []),
                        ("producer | while read -r line; do :; done\n", []),
                        ("producer | read -r first\n", [1]),
                        ("# producer | head -n 1\n", []),
                        ("producer | sed -n '1p;q'\n", [1])):
        if Findings(text) != found:
            problems.append(f"{text!r}: found at {Findings(text)}, not {found}")
    return problems


def main():
    arguments = sys.argv[1:]
    CheckArguments(__doc__, len(arguments) == 1)
    tally = Tally()
    if arguments[0] == "self-test":
        tally.Check("the finder finds each early reader, and nothing else", SelfTestProblems())
        return tally.Finish()
    problems = []
    for name, path in ShellScripts(arguments[0]):
        with open(path, encoding="utf-8") as handle:
            problems += [f"{name}:{line}" for line in Findings(handle.read())]
    tally.Check("no pipe into a reader that may stop early (head, grep -q, read)", problems)
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
