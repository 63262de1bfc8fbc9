#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Holds the test command to leaving the machine as it found it.

Usage: tests/check_machine.py record STATE | compare STATE | self-test

record writes into STATE the device numbers of /dev/null, /dev/zero and /dev/full, a digest
of every entry under /etc (its name, its whole mode, a regular file's contents, a link's target;
links are never followed) and the names in the temporary folders (/tmp, and TMPDIR's); compare
reads the same again and exits 1, naming each path, when a device is no longer that character
device or an entry of /etc was added, removed or changed; and names each process the test
command started that still runs (one whose environment holds the TARMIQ_TEST_COMMAND that
tools/test.sh set, ancestors of this one aside: a daemon such as gpg-agent keeps it) and each
name left in a temporary folder, which fail the comparison under CI=true and are only listed
elsewhere, where the machine's other work may make them.
self-test records a scratch stand-in, removes its null device as a failed GnuPG run removes its
output file, changes its /etc, leaves a file in its temporary folder and a process running,
and checks that compare names each and passes on an untouched copy.
"""

import hashlib
import json
import os
import signal
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import CheckArguments, ProcessesWith, Tally  # noqa: E402

DEVICES = ("/dev/null", "/dev/zero", "/dev/full")
ETC = "/etc"
TEMPORARY = sorted({"/tmp", tempfile.gettempdir()})
MARKER = "TARMIQ_TEST_COMMAND"


def DeviceState(path):
    """A character device's numbers, or what the path is instead."""
    try:
        status = os.lstat(path)
    except OSError as error:
        return f"missing ({error.strerror})"
    if not stat.S_ISCHR(status.st_mode):
        return f"not a character device (mode {status.st_mode:o})"
    return f"character device {os.major(status.st_rdev)},{os.minor(status.st_rdev)}"


def EntryDigest(path, status):
    """What a change to one entry would change: its mode, and a file's contents or a link's target."""
    digest = hashlib.sha256(f"{status.st_mode:o}\0".encode())
    if stat.S_ISLNK(status.st_mode):
        digest.update(os.fsencode(os.readlink(path)))
    elif stat.S_ISREG(status.st_mode):
        with open(path, "rb", opener=lambda name, flags: os.open(name, flags | os.O_NOFOLLOW)) as handle:
            for block in iter(lambda: handle.read(1 << 16), b""):
                digest.update(block)
    elif stat.S_ISCHR(status.st_mode) or stat.S_ISBLK(status.st_mode):
        digest.update(f"{status.st_rdev}".encode())
    return digest.hexdigest()


def FolderState(top):
    """Every entry under top by its path relative to top; an entry that cannot be read is
    recorded as such, so that it is compared too."""
    state = {}
    for folder, folders, files in os.walk(top, followlinks=False, onerror=None):
        for name in folders + files:
            path = os.path.join(folder, name)
            try:
                state[os.path.relpath(path, top)] = EntryDigest(path, os.lstat(path))
            except OSError as error:
                state[os.path.relpath(path, top)] = f"unreadable ({error.strerror})"
    return state


def Read(devices, etc, temporary):
    return {"devices": {path: DeviceState(path) for path in devices}, "etc": FolderState(etc),
            "temporary": {folder: sorted(os.listdir(folder)) for folder in temporary}}


def Leftovers(before, after, marker):
    """What the test command left: names added to a temporary folder, processes still running."""
    lines = [f"{os.path.join(folder, name)}: left behind" for folder, names in after["temporary"].items()
             for name in sorted(set(names) - set(before["temporary"].get(folder, ())))]
    if marker:
        lines += [f"process {pid} ({command[:120]}): still running" for pid, command in ProcessesWith(MARKER, marker)]
    return lines


def Differences(before, after, etc):
    """One line per path that is not as it was."""
    lines = [f"{path}: was {was}, is {after['devices'].get(path)}"
             for path, was in before["devices"].items() if after["devices"].get(path) != was]
    old, new = before["etc"], after["etc"]
    lines += [f"{os.path.join(etc, name)}: removed" for name in sorted(old.keys() - new.keys())]
    lines += [f"{os.path.join(etc, name)}: added" for name in sorted(new.keys() - old.keys())]
    lines += [f"{os.path.join(etc, name)}: changed" for name in sorted(old.keys() & new.keys())
              if old[name] != new[name]]
    return lines


def SelfTestProblems():
    with tempfile.TemporaryDirectory() as scratch:
        null, etc = os.path.join(scratch, "null"), os.path.join(scratch, "etc")
        os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.makedirs(os.path.join(etc, "apt"))
        os.chmod(os.path.join(etc, "apt"), 0o755)  # whatever the umask: the change below must be one
        with open(os.path.join(etc, "apt", "sources.list"), "w") as handle:
            handle.write("deb https://deb.example.org/debian bookworm main\n")
        os.symlink("apt/sources.list", os.path.join(etc, "link"))
        temporary = os.path.join(scratch, "tmp")
        os.mkdir(temporary)
        before = Read([null], etc, [temporary])
        marker = f"self-test-{os.getpid()}"
        problems = [f"an untouched stand-in differs: {line}"
                    for line in Differences(before, Read([null], etc, [temporary]), etc)
                    + Leftovers(before, Read([null], etc, [temporary]), marker)]
        # What GnuPG does with an output file it could not finish: removes it; whoever writes
        # the path next makes a regular file there.
        os.remove(null)
        with open(null, "a") as handle:
            handle.write("output")
        with open(os.path.join(etc, "apt", "sources.list"), "a") as handle:
            handle.write("deb https://deb.example.org/debian bookworm-backports main\n")
        os.chmod(os.path.join(etc, "apt"), 0o700)
        # What a GnuPG run leaves that never ends its agent: the agent, in a session of its own,
        # and the scratch home.
        os.mkdir(os.path.join(temporary, "tmp.home"))
        agent = subprocess.Popen(["sleep", "60"], start_new_session=True, env=dict(os.environ, **{MARKER: marker}))
        try:
            after = Read([null], etc, [temporary])
            found = Differences(before, after, etc) + Leftovers(before, after, marker)
        finally:
            os.kill(agent.pid, signal.SIGKILL)
            agent.wait()
        for expected in (f"{null}: was character device 1,3, is not a character device",
                         f"{etc}/apt: changed", f"{etc}/apt/sources.list: changed",
                         f"{temporary}/tmp.home: left behind", f"process {agent.pid} (sleep 60): still running"):
            if not any(line.startswith(expected) for line in found):
                problems.append(f"missed: {expected} (found: {found})")
    return problems


def main():
    arguments = sys.argv[1:]
    CheckArguments(__doc__, arguments in (["self-test"],) or (len(arguments) == 2 and arguments[0] in ("record", "compare")))
    if arguments[0] == "self-test":
        tally = Tally()
        tally.Check("the guard names a removed device, a changed /etc, a file left in /tmp and a process left running",
                    SelfTestProblems())
        return tally.Finish()
    state = arguments[1]
    if arguments[0] == "record":
        with open(state, "w") as handle:
            json.dump(Read(DEVICES, ETC, TEMPORARY), handle)
        return 0
    with open(state) as handle:
        before = json.load(handle)
    after = Read(DEVICES, ETC, TEMPORARY)
    differences = Differences(before, after, ETC)
    for line in differences:
        print(f"not as it was: {line}")
    print(f"checked {', '.join(DEVICES)} and {len(before['etc'])} entries under {ETC}: "
          + ("not as they were" if differences else "as they were"))
    marker = os.environ.get(MARKER, "")
    leftovers = Leftovers(before, after, marker)
    strict = os.environ.get("CI") == "true"
    for line in leftovers:
        print(f"{'left' if strict else 'left, perhaps by other work of this machine'}: {line}")
    print(f"checked {', '.join(TEMPORARY)} and "
          + (f"the processes started under {MARKER}={marker}" if marker else f"no process ({MARKER} is not set)")
          + (": something was left" if leftovers else ": nothing was left"))
    if strict and not marker:
        print(f"under CI=true the processes must be checked: run the suite through tools/test.sh, which sets {MARKER}")
        return 1
    return 1 if differences or (leftovers and strict) else 0


if __name__ == "__main__":
    sys.exit(main())
