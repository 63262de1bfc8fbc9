#!/usr/bin/env python3
"""End-to-end cases for the Windows TARMIQ.EXE: one real batch file, run by Wine's cmd, calls
the program with raw command lines, redirects its output to files and reads ERRORLEVEL. Wine
answers the host name with the machine's interface addresses, so the suite runs in network
namespaces of its own whose interface it gives 172.1.1.100. The POSIX program, run in the same
namespaces with the same address in /etc/hosts, must write the same bytes and statuses.
A 32-bit TARMIQ.EXE runs in Wine's i386 half (wine32), which tools/setup_wine32.sh makes work
where the kernel cannot execute 32-bit code. The fault table runs the program the ways a Windows
caller can break its output, from the batch file and through the launcher (built beside the
program), which hands it standard output handles that a batch file cannot.

Usage: e2e_wine.py TARMIQ.EXE POSIX_TARMIQ LAUNCHER.EXE"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness import USAGE, BecomeHost, CheckWine, ReportPattern, Skip, StartWine, Tally

EXE = os.path.abspath(sys.argv[1])
POSIX = os.path.abspath(sys.argv[2])
LAUNCHER = os.path.abspath(sys.argv[3])
HOST = "tarmiq-host"
ADDRESS = "172.1.1.100"
LONG_HOST = "h" * 64  # the longest host name Linux allows: the report outgrows the 128-byte buffer

# (name, raw command line after the program name, status, stdout, the same call in sh or None)
CASES = [
    ("usage screen", "", 255, USAGE, []),
    ("example 1", "172.1.1.255 255.255.255.0", 0, b"172.1.1.0\r\n", ["172.1.1.255", "255.255.255.0"]),
    ("example 2", "172.4.3.255 255.255.0.0", 1, b"172.1.0.0\r\n", ["172.4.3.255", "255.255.0.0"]),
    ("mask 255.0.0.0", "10.255 255.0.0.0", 1, b"172.0.0.0\r\n", ["10.255", "255.0.0.0"]),
    ("mask 255.255.255.255", "172.1.1.1 255.255.255.255", 0, b"172.1.1.100\r\n", ["172.1.1.1", "255.255.255.255"]),
    ("unknown mask", "172.1.1.255 255.255.255.128", 0, b"", ["172.1.1.255", "255.255.255.128"]),
    ("a quoted stretch inside an argument", '172."1".1.255 255.255.255.0', 0, b"172.1.1.0\r\n",
     ['172."1".1.255', "255.255.255.0"]),
    ("a lone empty quoted pair", '""', 255, USAGE, ['""']),
    ("an empty quoted pair before the subnet", '"" 255.255.0.0', 1, b"", ['""', "255.255.0.0"]),
    ("an unclosed quote runs to the end of the line", '"172.1.1.100 255.255.255.0', 1, b"", None),
    ("a tab inside quotes belongs to the argument", '"172.1.1.100\t" 255.255.255.255', 1,
     b"172.1.1.100\r\n", ["172.1.1.100\t", "255.255.255.255"]),
    ("a tab outside quotes separates", "172.1.1.100\t255.255.255.255", 0, b"172.1.1.100\r\n", None),
    ("a third argument changes nothing", "172.1.1.255 255.255.0.0 more", 0, b"172.1.0.0\r\n",
     ["172.1.1.255", "255.255.0.0", "more"]),
]


def Report(kind, message):
    return ReportPattern("TARMIQ.EXE", kind, message)


ECHO = ("{exe} 172.1.1.255 255.255.255.0",)
LONG_REPORT = Report("EHostLookupError", f'Cannot resolve the host name "{LONG_HOST}": error 11001.')

# Faults of standard output, run on the host whose name resolves (HOST) or on one whose long
# name does not (LONG_HOST): (name, host, batch lines, status, stdout file, stderr file). In the
# lines, {exe} is the program, {launcher} the launcher, {out} and {err} the row's files; a
# status of None is not checked (FOR /F has none of the program's), a stdout of None is not a
# file. Windows names every failure here by the same number as Wine.
FAULTS = [
    # Z:\dev\full is Linux's /dev/full, which fails every write with ENOSPC, as a full disk does.
    ("usage to a full disk", HOST, ["{exe} > Z:\\dev\\full 2> {err}"], 1, None,
     Report("EInOutError", "I/O error 112.")),
    ("echo to a full disk", HOST, ["{exe} 172.1.1.255 255.255.255.0 > Z:\\dev\\full 2> {err}"], 1, None,
     Report("EInOutError", "I/O error 112.")),
    ("usage to NUL", HOST, ["{exe} > NUL 2> {err}"], 255, None, b""),
    ("echo to NUL", HOST, ["{exe} 172.1.1.255 255.255.255.0 > NUL 2> {err}"], 0, None, b""),
    ("usage without a standard output handle", HOST, ["{launcher} none {err} {exe} > {out}"], 1, b"",
     Report("EInOutError", "I/O error 6.")),
    ("usage to INVALID_HANDLE_VALUE", HOST, ["{launcher} invalid {err} {exe} > {out}"], 1, b"",
     Report("EInOutError", "I/O error 6.")),
    ("usage to a handle opened for reading only", HOST, ["{launcher} read-only {err} {exe} > {out}"], 1,
     b"", Report("EInOutError", "File access denied.")),
    ("usage to a pipe whose read end is closed", HOST, ["{launcher} closed-pipe {err} {exe} > {out}"], 1,
     b"", Report("EInOutError", "I/O error 232.")),
    ("echo to a pipe whose read end is closed", HOST,
     ["{launcher} closed-pipe {err} {exe} 172.1.1.255 255.255.255.0 > {out}"], 1, b"",
     Report("EInOutError", "I/O error 232.")),
    ("a silent query without any standard handle", HOST, ["{launcher} none - {exe} 172.1.1.255 > {out}"],
     0, b"", None),
    ("FOR /F captures the echo alone",  HOST,
     ["FOR /F \"delims=\" %%A IN ('{exe} 172.1.1.255 255.255.255.0 2^>{err}') DO ECHO [%%A]> {out}"],
     None, b"[172.1.1.0]\r\n", b""),
    (">> appends each echo", HOST,
     ["{exe} 172.1.1.255 255.255.255.0 >> {out} 2> {err}", "{exe} 172.4.3.255 255.255.0.0 >> {out} 2>> {err}"],
     1, b"172.1.1.0\r\n172.1.0.0\r\n", b""),
    ("a report longer than the buffer, to a file", LONG_HOST, ["{exe} 172.1.1.255 > {out} 2> {err}"], 1,
     LONG_REPORT, b""),
    ("a report longer than the buffer, to a pipe whose read end is closed", LONG_HOST,
     ["{launcher} closed-pipe {err} {exe} 172.1.1.255 > {out}"], 1, b"", LONG_REPORT),
]


# Host names that resolve nowhere, each run in namespaces of its own, without the interface:
# (name, host name, the host name as the report shows it). Escaped names too long for the
# message are shortened between two escapes or characters and marked "...".
UNRESOLVED = [
    ("a host name that does not resolve is reported", "nowhere-host", "nowhere-host"),
    ("a host name of 64 control characters is shortened between escapes", "\x01" * 64,
     "\\x01" * 52 + "..."),
    ("a host name is never shortened inside a character", "\x01" * 56 + "\u00e9" * 4,
     "\\x01" * 52 + "..."),
]
# The hostname tool refuses control characters, which the kernel takes as they are.
WITH_HOST_NAME = ("import os, socket, sys; socket.sethostname(os.fsencode(sys.argv[1])); "
                  "os.execvp(sys.argv[2], sys.argv[2:])")


def IsThirtyTwoBit(path):
    """Gives whether a PE file is an i386 program."""
    with open(path, "rb") as handle:
        header = handle.read(4096)
    offset = int.from_bytes(header[0x3C:0x40], "little")
    return header[offset:offset + 6] == b"PE\0\0\x4c\x01"


def WindowsPath(path):
    return "Z:" + path.replace("/", "\\")


def Inside(directory):
    """Sets up the namespaces' host and network, runs the batch file and compares."""
    BecomeHost(directory, HOST, ADDRESS)
    # A small file system, filled up, for writes that fail with a full disk.
    full = os.path.join(directory, "full")
    os.mkdir(full)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], check=True)
    subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(full, "filler")],
                   capture_output=True)
    wine, environment = StartWine(directory)

    exe = WindowsPath(EXE)
    out = lambda name: WindowsPath(os.path.join(directory, name))

    def FaultBatch(host):
        """Writes the batch file of the fault rows on host; gives its path."""
        rows = [index for index, row in enumerate(FAULTS) if row[1] == host]
        lines = ["@ECHO OFF"]
        for index in rows:
            lines += [f"CALL :fault{index}", f"ECHO status=%ERRORLEVEL% > {out(f'fault-status{index}.txt')}"]
        lines.append("GOTO :EOF")
        for index in rows:
            fields = dict(exe=exe, launcher=WindowsPath(LAUNCHER), out=out(f"fault-out{index}.txt"),
                          err=out(f"fault-err{index}.txt"))
            lines += [f":fault{index}", *(line.format(**fields) for line in FAULTS[index][2]),
                      "EXIT /B %ERRORLEVEL%"]
        path = os.path.join(directory, f"faults-{len(host)}.bat")
        with open(path, "wb") as handle:
            handle.write("".join(line + "\r\n" for line in lines).encode())
        return path

    lines = ["@ECHO OFF"]
    for index, (_, command_line, *_rest) in enumerate(CASES):
        lines += [f"CALL :case{index} > {out(f'out{index}.txt')}",
                  f"ECHO status=%ERRORLEVEL% > {out(f'status{index}.txt')}"]
    lines += [
        f"{exe} 172.4.3.255",
        f"IF ERRORLEVEL 1 (ECHO no match > {out('if.txt')}) ELSE (ECHO match > {out('if.txt')})",
        f"FOR /F %%A IN ('{exe} 172.1.1.255 255.255.255.0') DO SET NETWORK=%%A",
        f"ECHO network=%NETWORK% > {out('for.txt')}",
        f"{exe} > {out('full/usage.txt')} 2> {out('full-err.txt')}",
        f"ECHO status=%ERRORLEVEL% > {out('full-status.txt')}",
        "GOTO :EOF",
    ]
    for index, (_, command_line, *_rest) in enumerate(CASES):
        lines += [f":case{index}", f"{exe} {command_line}".rstrip(" "), "EXIT /B %ERRORLEVEL%"]
    batch = os.path.join(directory, "cases.bat")
    with open(batch, "wb") as handle:
        handle.write("".join(line + "\r\n" for line in lines).encode())
    run = subprocess.run([wine, "cmd", "/c", WindowsPath(batch)], env=environment,
                         capture_output=True, timeout=300)
    faults = [subprocess.run([wine, "cmd", "/c", WindowsPath(FaultBatch(HOST))], env=environment,
                             capture_output=True, timeout=300)]
    # The long host name resolves nowhere: namespaces of their own, without the interface.
    faults.append(subprocess.run(
        ["unshare", "--uts", "--net", "--", "sh", "-c", 'hostname "$0" && exec "$@"', LONG_HOST,
         wine, "cmd", "/c", WindowsPath(FaultBatch(LONG_HOST))], env=environment, capture_output=True,
        timeout=300))
    unresolved = [subprocess.run(
        ["unshare", "--uts", "--net", "--", sys.executable, "-c", WITH_HOST_NAME, host,
         wine, EXE, "172.1.1.255", "255.255.255.0"], env=environment, capture_output=True, timeout=120)
        for _, host, _ in UNRESOLVED]
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    subprocess.run([wineserver, "-k"], env=environment, capture_output=True)

    def Read(name):
        try:
            with open(os.path.join(directory, name), "rb") as handle:
                return handle.read()
        except FileNotFoundError:
            return None

    tally = Tally()

    for index, (name, _, status, stdout, posix_arguments) in enumerate(CASES):
        problems = []
        got = Read(f"status{index}.txt")
        match = re.search(rb"status=(\d+)", got or b"")
        got_status = int(match.group(1)) if match else None
        got_out = Read(f"out{index}.txt")
        if got_status != status:
            problems.append(f"status {got_status}, expected {status}")
        if got_out != stdout:
            problems.append(f"stdout {got_out!r}, expected {stdout!r}")
        if posix_arguments is not None:
            posix = subprocess.run([POSIX, *posix_arguments], capture_output=True)
            if (posix.returncode, posix.stdout) != (got_status, got_out):
                problems.append(f"POSIX build gave {posix.returncode} {posix.stdout!r}")
        tally.Check(name, problems)
    tally.Check("IF ERRORLEVEL 1 sees no match", [] if (Read("if.txt") or b"").strip() == b"no match"
          else [f"got {Read('if.txt')!r}"])
    tally.Check("FOR /F captures the echo", [] if (Read("for.txt") or b"").strip() == b"network=172.1.1.0"
          else [f"got {Read('for.txt')!r}"])
    full_report = re.compile(rb"Exception EInOutError in module TARMIQ\.EXE at [0-9A-F]{8}\.\n"
                             rb"I/O error 112\.\r\n")
    tally.Check("a full disk under the usage screen is reported on standard error",
          [] if (Read("full-status.txt") or b"").split() == [b"status=1"]
          and full_report.fullmatch(Read("full-err.txt") or b"")
          else [f"got {Read('full-status.txt')!r} {Read('full-err.txt')!r}"])
    for (name, _, shown), result in zip(UNRESOLVED, unresolved):
        lookup_report = Report("EHostLookupError", f'Cannot resolve the host name "{shown}": error 11001.')
        tally.Check(name, [] if result.returncode == 1 and lookup_report.fullmatch(result.stdout)
                    and result.stderr == b"" else [f"got {result.returncode} {result.stdout!r} {result.stderr!r}"])
    for index, (name, _, _, status, stdout, stderr) in enumerate(FAULTS):
        problems = []
        match = re.search(rb"status=(\d+)", Read(f"fault-status{index}.txt") or b"")
        got_status = int(match.group(1)) if match else None
        if status is not None and got_status != status:
            problems.append(f"status {got_status}, expected {status}")
        for stream, want in (("stdout", stdout), ("stderr", stderr)):
            if want is None:
                continue
            got = Read(f"fault-{stream[3:]}{index}.txt")
            if got is None or not (want.fullmatch(got) if isinstance(want, re.Pattern) else got == want):
                problems.append(f"{stream} {got!r}, expected {want.pattern if isinstance(want, re.Pattern) else want!r}")
        tally.Check(f"fault: {name}", problems)
    if tally.failed:
        for each in [run, *faults]:
            print("cmd said:", each.stdout.decode(errors="replace"), each.stderr.decode(errors="replace"))
    return tally.Finish()


def main():
    if len(sys.argv) > 4 and sys.argv[4] == "--inside":
        return Inside(sys.argv[5])
    if os.geteuid() != 0:
        Skip("needs root for its namespaces")
    if not os.path.exists(POSIX):
        Skip(f"the POSIX build {POSIX} is missing")
    CheckWine(IsThirtyTwoBit(EXE))
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        command = ["unshare", "--uts", "--mount", "--net", "--", sys.executable,
                   os.path.abspath(__file__), EXE, POSIX, LAUNCHER, "--inside", directory]
        return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
