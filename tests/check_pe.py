#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Static checks of the Windows executable: machine, console subsystem, the only DLLs it may
import (all of them KnownDLLs, which Windows loads from its system folder only) and ADVAPI32's
functions, its version block, its one icon, its manifest, the loader's protections, the stack
protector (libssp linked in, and functions that check their canary: calls to __stack_chk_fail,
whose address the linker's map of the same link gives) and its size.
Usage: check_pe.py TARMIQ.EXE i386|amd64 TARMIQ.map"""

import os
import re
import subprocess
import sys

import pefile

from harness import RELEASE, CheckArguments, Tally

MACHINES = {"i386": (0x14C, 0x10B), "amd64": (0x8664, 0x20B)}  # machine, optional header magic
ALLOWED_IMPORTS = {"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ws2_32.dll"}
# ADVAPI32 only for libssp's canary, seeded from the system's random numbers.
ADVAPI32_FUNCTIONS = {"CryptAcquireContextA", "CryptGenRandom", "CryptReleaseContext"}
# Functions with a canary: their number is the compiler's choice, a handful would mean the flag
# reached a few files only.
LEAST_PROTECTED = 10
DLL_FLAGS = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
             "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"]
SUPPORTED_OS = {  # Windows 7, 8, 8.1, and 10 and 11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
MAXIMUM_SIZE = 40 * 1024
VERSION_STRINGS = {
    "FileVersion": RELEASE["version"],
    "ProductVersion": RELEASE["version"],
    "ProductName": "TARMIQ",
    "OriginalFilename": "TARMIQ.EXE",
    "CompanyName": RELEASE["vendor"],
    "LegalCopyright": f"Copyright 2026 {RELEASE['vendor']}",
}


def HeaderProblems(pe, path, architecture):
    machine, magic = MACHINES[architecture]
    if pe.FILE_HEADER.Machine != machine or pe.OPTIONAL_HEADER.Magic != magic:
        yield f"machine {pe.FILE_HEADER.Machine:#x} magic {pe.OPTIONAL_HEADER.Magic:#x}"
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]:
        yield f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not console"
    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    if imports != ALLOWED_IMPORTS:
        yield f"imports {sorted(imports)}"
    advapi32 = {function.name.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT
                if entry.dll.decode().lower() == "advapi32.dll" for function in entry.imports}
    if advapi32 != ADVAPI32_FUNCTIONS:
        yield f"ADVAPI32 functions {sorted(advapi32)}"
    # 32-bit: no exception handler of its own, which the code registers through fs:[0].
    flags = DLL_FLAGS + (["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"] if architecture == "amd64"
                         else ["IMAGE_DLLCHARACTERISTICS_NO_SEH"])
    for flag in flags:
        if not pe.OPTIONAL_HEADER.DllCharacteristics & pefile.DLL_CHARACTERISTICS[flag]:
            yield f"{flag} is not set"
    if pe.FILE_HEADER.TimeDateStamp != 0:
        yield f"time stamp {pe.FILE_HEADER.TimeDateStamp}: the build is not reproducible"
    if os.path.getsize(path) > MAXIMUM_SIZE:
        yield f"{os.path.getsize(path)} bytes, over {MAXIMUM_SIZE}"


def VersionProblems(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key, value in VERSION_STRINGS.items():
        if strings.get(key) != value:
            yield f"version string {key} is {strings.get(key)!r}, not {value!r}"
    if not strings.get("FileDescription"):
        yield "no FileDescription"
    fixed = pe.VS_FIXEDFILEINFO[0]
    if (fixed.FileVersionMS, fixed.FileVersionLS) != (0x00010000, 0x00000000):
        yield f"fixed file version {fixed.FileVersionMS:#x}.{fixed.FileVersionLS:#x}"


def ResourceProblems(pe):
    """The one icon and the manifest: run as the invoker, on Windows 7 to 11."""
    icon_groups = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
                   if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
    count = sum(len(group.directory.entries) for group in icon_groups)
    if count != 1:
        yield f"{count} icon groups"
    manifests = [resource for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
                 if entry.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]
                 for name in entry.directory.entries for resource in name.directory.entries]
    if len(manifests) != 1:
        yield f"{len(manifests)} manifests"
        return
    data = manifests[0].data.struct
    manifest = pe.get_data(data.OffsetToData, data.Size).decode()
    levels = re.findall(r'<requestedExecutionLevel\s+level="([^"]*)"', manifest)
    if levels != ["asInvoker"]:
        yield f"requested execution levels {levels}"
    supported = set(re.findall(r'<supportedOS\s+Id="([^"]*)"', manifest))
    if supported != SUPPORTED_OS:
        yield f"supported systems {sorted(supported)}"


def StackProtectorProblems(path, map_path):
    with open(map_path) as handle:
        linked = handle.read()
    if not re.search(r"libssp\.a\(", linked):
        yield "libssp.a is not linked in"
    found = re.search(r"^ +0x0*([0-9a-f]+) +__stack_chk_fail$", linked, re.MULTILINE)
    if not found:
        yield "no __stack_chk_fail in the map"
        return
    code = subprocess.run(["x86_64-w64-mingw32-objdump", "-d", path], capture_output=True, text=True,
                          check=True).stdout
    calls = len(re.findall(rf"\scall +0x0*{found.group(1)}\b", code))
    if calls < LEAST_PROTECTED:
        yield f"{calls} calls to __stack_chk_fail, fewer than {LEAST_PROTECTED}"
    if re.search(r"%fs:0x0\b", code):
        yield "the code reads or writes fs:[0], the SEH chain, yet the program is marked NO_SEH"


def Problems(path, architecture, map_path=None):
    """The executable's problems; the stack protector's, when the map of its link is given."""
    pe = pefile.PE(path)
    yield from HeaderProblems(pe, path, architecture)
    if map_path:
        yield from StackProtectorProblems(path, map_path)
    yield from VersionProblems(pe)
    yield from ResourceProblems(pe)


def main():
    CheckArguments(__doc__, len(sys.argv) == 4 and os.path.isfile(sys.argv[1]) and os.path.isfile(sys.argv[3]))
    tally = Tally()
    tally.Check(f"{sys.argv[1]} as a {sys.argv[2]} console program", Problems(*sys.argv[1:]))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
