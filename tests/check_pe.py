#!/usr/bin/env python3
"""Static checks of the Windows executable: machine, console subsystem, the only DLLs it may
import, its version block and its one icon. Usage: check_pe.py TARMIQ.EXE i386|amd64"""

import sys

import pefile

from harness import Tally

MACHINES = {"i386": (0x14C, 0x10B), "amd64": (0x8664, 0x20B)}  # machine, optional header magic
ALLOWED_IMPORTS = {"kernel32.dll", "msvcrt.dll", "wsock32.dll"}
VERSION_STRINGS = {
    "FileVersion": "1.0.0.0",
    "ProductVersion": "1.0.0.0",
    "ProductName": "TARMIQ",
    "OriginalFilename": "TARMIQ.EXE",
}


def Problems(path, architecture):
    pe = pefile.PE(path)
    machine, magic = MACHINES[architecture]
    if pe.FILE_HEADER.Machine != machine or pe.OPTIONAL_HEADER.Magic != magic:
        yield f"machine {pe.FILE_HEADER.Machine:#x} magic {pe.OPTIONAL_HEADER.Magic:#x}"
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]:
        yield f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not console"

    imports = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    if imports != ALLOWED_IMPORTS:
        yield f"imports {sorted(imports)}"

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

    icon_groups = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
                   if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
    count = sum(len(group.directory.entries) for group in icon_groups)
    if count != 1:
        yield f"{count} icon groups"


def main():
    tally = Tally()
    tally.Check(f"{sys.argv[1]} as a {sys.argv[2]} console program", Problems(sys.argv[1], sys.argv[2]))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
