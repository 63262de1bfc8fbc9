#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks that the program links none of the C++ exception runtime (throw, catch, the unwinder,
the personality routines, std::terminate and its handlers) and no type information. A POSIX
program is read with nm, unstripped; a Windows program, linked stripped, by the linker's map of
that same link, whose memory map lists every symbol the program holds.
Usage: check_symbols.py PROGRAM | LINKER.map"""

import os
import re
import subprocess
import sys

from harness import CheckArguments, Tally

FORBIDDEN = re.compile(
    r"__cxa_throw|__cxa_begin_catch|__cxa_allocate_exception|__cxa_rethrow|__cxa_call_terminate"
    r"|__cxa_pure_virtual|_Unwind_RaiseException|_Unwind_Resume|_Unwind_SjLj_|__gxx_personality_"
    r"|_ZSt9terminatev|_ZSt13set_terminate|_ZN10__cxxabiv111__terminate|__verbose_terminate_handler"
    r"|_ZTI|_ZTS")


def Symbols(path):
    if path.endswith(".map"):
        with open(path, errors="replace") as handle:
            text = handle.read()
        # Sections the linker dropped are listed before the memory map; only what it kept counts.
        placed = text.split("Linker script and memory map", 1)
        if len(placed) != 2:
            raise RuntimeError(f"{path} has no memory map")
        return re.findall(r"\S+", placed[1])
    listing = subprocess.run(["nm", path], capture_output=True, text=True, check=True).stdout
    if not listing.strip():
        raise RuntimeError(f"{path} has no symbols: check the unstripped program")
    return [line.split()[-1] for line in listing.splitlines()]


def main():
    CheckArguments(__doc__, len(sys.argv) == 2 and os.path.isfile(sys.argv[1]))
    tally = Tally()
    found = sorted({word for word in Symbols(sys.argv[1]) if FORBIDDEN.search(word)})
    tally.Check(f"{sys.argv[1]} links no exception runtime and no type information",
                [f"holds {name}" for name in found])
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
