#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks that the POSIX program is hardened as the distributions build their packages:
hardening-check must find every protection, immediate binding included, and the dynamic
section must carry BIND_NOW (readelf), as checksec and the like read it.

The C library start files the program is linked with (crti.o and the like: the sysroot's for a
build against Debian 11's C library, else this machine's) carry no control-flow marking, so the
linker marks no program built there as a whole; hardening-check says "no" for /bin/ls too.
Where that is so, the check asks instead that the program's own functions begin with endbr64,
the instruction that -fcf-protection puts at every function that may be called indirectly.

hardening-check finds fortified calls by their __*_chk names. The program makes none of its
fortifiable calls with a size the compiler cannot prove in bounds, so the build leaves them all
unchecked and hardening-check says "only unprotected functions found", the false alarm its
manual describes. Where it says so, the check asks instead that every source of the program was
compiled with -D_FORTIFY_SOURCE=2 and optimization, as the build's compile_commands.json shows.

hardening-check finds stack clash protection by the probing loops it adds to frames larger than
a page; the program has none, so it says "unknown". The check then asks that every source of
the program was compiled with -fstack-clash-protection, as compile_commands.json shows.

Usage: check_hardening.py PROGRAM COMPILE_COMMANDS_JSON"""

import json
import os
import re
import shutil
import subprocess
import sys

from harness import CheckArguments, Skip, Tally


def StartFile(compile_commands):
    """Gives the crti.o the program was linked with: the sysroot's, for a build against another
    C library (its --sysroot, whose library folder the link searches first), else this
    machine's."""
    with open(compile_commands) as handle:
        sysroots = {match.group(1) for entry in json.load(handle)
                    for match in [re.search(r"--sysroot=(\S+)", entry["command"])] if match}
    if not sysroots:
        return subprocess.run(["cc", "-print-file-name=crti.o"], capture_output=True, text=True).stdout.strip()
    (sysroot,) = sysroots
    multiarch = subprocess.run(["cc", "-print-multiarch"], capture_output=True, text=True).stdout.strip()
    return os.path.join(sysroot, "usr", "lib", multiarch, "crti.o")


def ControlFlowProblems(program, compile_commands):
    start_file = StartFile(compile_commands)
    if not os.path.isfile(start_file):
        yield f"no start file at {start_file}"
        return
    notes = subprocess.run(["readelf", "-n", start_file], capture_output=True, text=True).stdout
    if "IBT, SHSTK" in notes:
        yield "the C library's start files are marked, yet the program is not"
        return
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", program],
                             capture_output=True, text=True, check=True).stdout
    # Functions the compiler can see are only called directly (local ones, split-off cold
    # parts) need no mark; every function visible outside its file does.
    first = [(name, instruction) for name, instruction in
             re.findall(r"^[0-9a-f]+ <(tarmiq::[^>]*)>:\n\s*[0-9a-f]+:\s+(\S+)", listing, re.M)
             if "(anonymous namespace)" not in name and "[clone " not in name]
    if len(first) < 10:
        yield f"only {len(first)} of the program's own functions found"
    for name, instruction in first:
        if instruction != "endbr64":
            yield f"{name} begins with {instruction}, not endbr64"


def ProgramCommands(compile_commands):
    """The compile commands of the program's own sources, each as its flags, by file name."""
    with open(compile_commands) as handle:
        return {os.path.basename(entry["file"]): entry["command"].split() for entry in json.load(handle)
                if "/src/" in entry["file"] and not entry["file"].endswith("_test.cpp")}


def FlagProblems(compile_commands, protection, holds):
    """Every source of the program was compiled with flags that give protection (holds(flags))."""
    commands = ProgramCommands(compile_commands)
    if len(commands) < 10:
        yield f"only {len(commands)} of the program's sources in {compile_commands}"
    for name, flags in commands.items():
        if not holds(flags):
            yield f"{name} is compiled without {protection}"


def FortifyProblems(compile_commands):
    yield from FlagProblems(compile_commands, "fortified calls", lambda flags: "-D_FORTIFY_SOURCE=2" in flags
                            and any(re.fullmatch(r"-O[1-3s]", flag) for flag in flags))


def BindingProblems(program):
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                             check=True).stdout
    if not re.search(r"\(FLAGS\)\s+BIND_NOW", dynamic) or not re.search(r"\(FLAGS_1\).*\bNOW\b", dynamic):
        yield "the dynamic section has no BIND_NOW: the relocations stay writable"


def Problems(program, compile_commands):
    yield from BindingProblems(program)
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True).stdout
    print(report, end="")
    findings = dict(re.findall(r"^ ([^:\n]+): (.*)$", report, re.M))
    if len(findings) < 6:
        yield "hardening-check gave too little to judge"
    for name, finding in findings.items():
        if name == "Stack clash protection" and not finding.startswith("yes"):
            yield from FlagProblems(compile_commands, "stack clash protection",
                                    lambda flags: "-fstack-clash-protection" in flags)
            continue
        if not finding.startswith("no"):
            continue
        if name == "Control flow integrity":
            yield from ControlFlowProblems(program, compile_commands)
            continue
        if name == "Fortify Source functions" and "only unprotected functions" in finding:
            yield from FortifyProblems(compile_commands)
            continue
        yield f"{name}: {finding}"


def main():
    CheckArguments(__doc__, len(sys.argv) == 3 and all(map(os.path.isfile, sys.argv[1:])))
    if shutil.which("hardening-check") is None:
        Skip("hardening-check (devscripts) is not installed")
    tally = Tally()
    tally.Check(f"{sys.argv[1]} is hardened", Problems(sys.argv[1], sys.argv[2]))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
