#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""End-to-end cases for the Windows TARMIQ.EXE: real batch files, run by Wine's cmd, call the
program with raw command lines, redirect its output to files and read ERRORLEVEL. Wine answers
the host name with the machine's interface addresses, so the suite runs in network namespaces
of its own whose interface it gives 172.1.1.100. The POSIX program, run in the same namespaces
with the same address in /etc/hosts, must write the same bytes and statuses.
A 32-bit TARMIQ.EXE runs in Wine's i386 half (wine32), which tools/setup_wine32.sh makes work
where the kernel cannot execute 32-bit code. The fault table runs the program the ways a Windows
caller can break its output, from a batch file and through the launcher (built beside the
program), which hands it standard output handles that a batch file cannot.

Usage: e2e_wine.py TARMIQ.EXE POSIX_TARMIQ LAUNCHER.EXE"""

import dataclasses
import os
import re
import shutil
import subprocess
import sys
import time

from harness import (ANY_NUMBER, BECOME_HOST, USAGE, WINE_TROUBLE, BecomeHost, CheckArguments, CheckWine, DeadlineSeconds,
                     HostFiles, NotStarted, ReportPattern, Reruns,
                     RerunInNamespaces, Skip, StartWine, StopWine, Tally, WindowsPath)

EXE, POSIX, LAUNCHER = (os.path.abspath(path) for path in (sys.argv[1:4] + ["", "", ""])[:3])
HOST = "tarmiq-host"
ADDRESS = "172.1.1.100"
LATER_ADDRESS = "10.9.9.9"
LONG_HOST = "h" * 64  # the longest host name Linux allows: the report outgrows the 128-byte buffer


@dataclasses.dataclass(frozen=True)
class Case:
    """A raw command line after the program's name, the status and standard output it must
    give, and the same call's arguments for the POSIX program (None: no call means the same)."""
    name: str
    command_line: str
    status: int
    out: bytes
    posix: tuple | None


@dataclasses.dataclass(frozen=True)
class Fault:
    """Batch lines that run the program as a Windows caller can break its output, on host (HOST
    resolves, LONG_HOST does not), and what must come of it: the status (None: not the
    program's, as for FOR /F), and the stdout and stderr files, bytes or a pattern that must
    match them whole (None: not a file of the row's). In the lines, {exe} is the program,
    {launcher} the launcher, {out} and {err} the row's files."""
    name: str
    host: str
    lines: tuple
    status: int | None
    out: object
    err: object


@dataclasses.dataclass(frozen=True)
class Unresolved:
    """A host name that resolves nowhere, and how the report shows it: escaped names too long
    for the message are shortened between two escapes or characters and marked "...". With
    long_path, the program is a copy named LONGNAME.EXE in a folder whose path is longer than
    MAX_PATH, which the report must still name."""
    name: str
    host: str
    shown: str
    long_path: bool = False


def Report(kind, *message):
    return ReportPattern("TARMIQ.EXE", kind, *message)


CASES = [
    Case("usage screen", "", 255, USAGE, ()),
    Case("example 1", "172.1.1.255 255.255.255.0", 0, b"172.1.1.0\r\n", ("172.1.1.255", "255.255.255.0")),
    Case("example 2", "172.4.3.255 255.255.0.0", 1, b"172.1.0.0\r\n", ("172.4.3.255", "255.255.0.0")),
    Case("mask 255.0.0.0", "10.255 255.0.0.0", 1, b"172.0.0.0\r\n", ("10.255", "255.0.0.0")),
    Case("mask 255.255.255.255", "172.1.1.1 255.255.255.255", 0, b"172.1.1.100\r\n",
         ("172.1.1.1", "255.255.255.255")),
    Case("unknown mask", "172.1.1.255 255.255.255.128", 0, b"", ("172.1.1.255", "255.255.255.128")),
    Case("a quoted stretch inside an argument", '172."1".1.255 255.255.255.0', 0, b"172.1.1.0\r\n",
         ('172."1".1.255', "255.255.255.0")),
    Case("a lone empty quoted pair", '""', 255, USAGE, ('""',)),
    Case("an empty quoted pair before the subnet", '"" 255.255.0.0', 1, b"", ('""', "255.255.0.0")),
    Case("an unclosed quote runs to the end of the line", '"172.1.1.100 255.255.255.0', 1, b"", None),
    Case("a tab inside quotes belongs to the argument", '"172.1.1.100\t" 255.255.255.255', 1,
         b"172.1.1.100\r\n", ("172.1.1.100\t", "255.255.255.255")),
    Case("a tab outside quotes separates", "172.1.1.100\t255.255.255.255", 0, b"172.1.1.100\r\n", None),
    Case("a third argument changes nothing", "172.1.1.255 255.255.0.0 more", 0, b"172.1.0.0\r\n",
         ("172.1.1.255", "255.255.0.0", "more")),
]

# Wine's resolver picks the error number of a name that resolves nowhere (11001, or 11002 under
# load): the program's part is the report's form and the escaped name.
LONG_REPORT = Report("EHostLookupError", f'Cannot resolve the host name "{LONG_HOST}": error ', ANY_NUMBER, ".")

# Windows names every output failure here by the same number as Wine.
FAULTS = [
    # Z:\dev\full is Linux's /dev/full, which fails every write with ENOSPC, as a full disk does.
    Fault("usage to a full disk", HOST, ("{exe} > Z:\\dev\\full 2> {err}",), 1, None,
          Report("EInOutError", "I/O error 112.")),
    Fault("echo to a full disk", HOST, ("{exe} 172.1.1.255 255.255.255.0 > Z:\\dev\\full 2> {err}",), 1, None,
          Report("EInOutError", "I/O error 112.")),
    Fault("usage to NUL", HOST, ("{exe} > NUL 2> {err}",), 255, None, b""),
    Fault("echo to NUL", HOST, ("{exe} 172.1.1.255 255.255.255.0 > NUL 2> {err}",), 0, None, b""),
    Fault("usage without a standard output handle", HOST, ("{launcher} none {err} {exe} > {out}",), 1, b"",
          Report("EInOutError", "I/O error 6.")),
    Fault("usage to INVALID_HANDLE_VALUE", HOST, ("{launcher} invalid {err} {exe} > {out}",), 1, b"",
          Report("EInOutError", "I/O error 6.")),
    Fault("usage to a handle opened for reading only", HOST, ("{launcher} read-only {err} {exe} > {out}",), 1,
          b"", Report("EInOutError", "File access denied.")),
    Fault("usage to a pipe whose read end is closed", HOST, ("{launcher} closed-pipe {err} {exe} > {out}",), 1,
          b"", Report("EInOutError", "I/O error 232.")),
    Fault("echo to a pipe whose read end is closed", HOST,
          ("{launcher} closed-pipe {err} {exe} 172.1.1.255 255.255.255.0 > {out}",), 1, b"",
          Report("EInOutError", "I/O error 232.")),
    Fault("a silent query without any standard handle", HOST, ("{launcher} none - {exe} 172.1.1.255 > {out}",),
          0, b"", None),
    Fault("FOR /F captures the echo alone", HOST,
          ("FOR /F \"delims=\" %%A IN ('{exe} 172.1.1.255 255.255.255.0 2^>{err}') DO ECHO [%%A]> {out}",),
          None, b"[172.1.1.0]\r\n", b""),
    Fault(">> appends each echo", HOST,
          ("{exe} 172.1.1.255 255.255.255.0 >> {out} 2> {err}", "{exe} 172.4.3.255 255.255.0.0 >> {out} 2>> {err}"),
          1, b"172.1.1.0\r\n172.1.0.0\r\n", b""),
    Fault("a report longer than the buffer, to a file", LONG_HOST, ("{exe} 172.1.1.255 > {out} 2> {err}",), 1,
          LONG_REPORT, b""),
    Fault("a report longer than the buffer, to a pipe whose read end is closed", LONG_HOST,
          ("{launcher} closed-pipe {err} {exe} 172.1.1.255 > {out}",), 1, b"", LONG_REPORT),
]

UNRESOLVED = [
    Unresolved("a host name that does not resolve is reported", "nowhere-host", "nowhere-host"),
    Unresolved("a host name of 64 control characters is shortened between escapes", "\x01" * 64,
               "\\x01" * 52 + "..."),
    Unresolved("a host name is never shortened inside a character", "\x01" * 56 + "\u00e9" * 4,
               "\\x01" * 52 + "..."),
    Unresolved("a program under a path longer than MAX_PATH is named by its file", "nowhere-host", "nowhere-host",
               long_path=True),
    Unresolved("a host name with a backslash and n is told from one with a line feed", "a\\nb", "a\\\\nb"),
    Unresolved("a host name with a line feed", "a\nb", "a\\nb"),
    Unresolved("a host name with a double quote cannot end the quoted name", 'x": Unknown host.', 'x\\": Unknown host.'),
    # Wine hands a program the host name's bytes as they are, and its ANSI code page is 1252, in
    # which every byte from 0x80 up is a character: shown as they are, and no line break there.
    Unresolved("a host name with U+0085 keeps its bytes, no line break in code page 1252", "a\u0085b", "a\u0085b"),
    Unresolved("a host name with U+2028 keeps its bytes", "a\u2028b", "a\u2028b"),
    Unresolved("a host name with an e acute keeps its bytes", "caf\u00e9", "caf\u00e9"),
]

@dataclasses.dataclass(frozen=True)
class Lookup:
    """A run whose host name only the test's DNS server (tests/dns_server.py in mode) answers,
    and what it must give: the status, standard output, and the seconds it may take."""
    name: str
    mode: tuple
    arguments: tuple
    status: int
    out: object
    seconds: tuple


# Windows' resolver, as Wine's, waits on a DNS server that holds its TCP connection for as long
# as it holds it: the program ends it at the deadline, a minute, with the lookup's report.
DEADLINE = DeadlineSeconds()
LOOKUPS = [
    Lookup("a resolver that never answers ends the run at the deadline", ("hold",), ("172.1.1.255",), 1,
           Report("EHostLookupError", f'Cannot resolve the host name "{HOST}": No answer within {DEADLINE} seconds.'),
           (DEADLINE - 5, DEADLINE + 5)),
    Lookup("a lookup that answers after a few seconds is not cut", ("slow", "3", "10.9.9.9"),
           ("10.9.9.255", "255.255.255.255"), 0, b"10.9.9.9\r\n", (3, 50)),
]
RESOLVER = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"


def StartLookups(directory, wine, environment):
    """Starts each LOOKUPS row in namespaces of its own (uts, mount, net), where the host name is
    in no hosts file and the test's DNS server is the only one; Wine's own processes, started
    before by RunLookups, stay where they are, so that only the program's lookup meets the
    server. Gives each row's process, the time it started and the folder of its output."""
    started = []
    for index, row in enumerate(LOOKUPS):
        folder = os.path.join(directory, f"lookup-{index}")
        os.mkdir(folder)
        setting = dict(environment, TQ_HOST=HOST,
                       **HostFiles(folder, "127.0.0.1 localhost\n", "files dns", RESOLVER))
        command = ["unshare", "--uts", "--mount", "--net", "--", "sh", "-c", BECOME_HOST + 'exec "$@"', "sh",
                   sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "dns_server.py"),
                   *row.mode, wine, EXE, *row.arguments]
        # Files, not pipes: a process of Wine's own that the program starts may hold them open
        # after it has ended.
        with open(os.path.join(folder, "out"), "wb") as out, open(os.path.join(folder, "err"), "wb") as err:
            started.append((subprocess.Popen(command, env=setting, stdout=out, stderr=err), time.monotonic(), folder))
    return started


def RunLookups(directory, wine, environment):
    """Runs the LOOKUPS rows at once; gives each one's problems. Wine answers its host name from
    the adapters its own processes see, and asks the resolver only when they have none, and its
    own start waits on the resolver: its processes are started anew, in a network namespace
    without an interface, and kept there while the rows run."""
    StopWine(wine, environment)
    keeper = subprocess.Popen(["unshare", "--net", "--", wine, "cmd"], env=environment, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Once a program has run there, they have started. Not captured: they would hold the pipes.
    subprocess.run(["unshare", "--net", "--", wine, "cmd", "/c", "exit"], env=environment,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    runs = StartLookups(directory, wine, environment)
    # Each row's time runs to its own end, however long the others take.
    ended, limit = {}, time.monotonic() + 300
    while len(ended) < len(runs) and time.monotonic() < limit:
        ended.update({index: time.monotonic() for index, (process, _, _) in enumerate(runs)
                      if index not in ended and process.poll() is not None})
        time.sleep(0.1)
    problems = [LookupProblems(row, *run, ended.get(index)) for index, (row, run) in enumerate(zip(LOOKUPS, runs))]
    keeper.communicate(b"exit\r\n", timeout=60)
    StopWine(wine, environment)
    return problems


def LookupProblems(row, process, started, folder, ended):
    """Judges a LOOKUPS row's run, which ended at ended (None: it was still running at the end
    of the wait, and is killed)."""
    if ended is None:
        process.kill()
        process.wait()
        ended = time.monotonic()
    took = ended - started
    out, err = (open(os.path.join(folder, name), "rb").read() for name in ("out", "err"))
    problems = [] if process.returncode == row.status and Matches(out, row.out) and err == b"" \
        else [f"got {process.returncode} {out!r} {err[-300:]!r}"]
    if not row.seconds[0] <= took <= row.seconds[1]:
        problems.append(f"took {took:.1f} s, not {row.seconds[0]} to {row.seconds[1]}")
    return problems


# Runs a command under the host name given first; the hostname tool refuses control characters,
# which the kernel takes as they are.
WITH_HOST_NAME = ("import os, socket, sys; socket.sethostname(os.fsencode(sys.argv[1])); "
                  "os.execvp(sys.argv[2], sys.argv[2:])")


def IsThirtyTwoBit(path):
    """Gives whether a PE file is an i386 program."""
    with open(path, "rb") as handle:
        header = handle.read(4096)
    offset = int.from_bytes(header[0x3C:0x40], "little")
    return header[offset:offset + 6] == b"PE\0\0\x4c\x01"


class Results:
    """The files that each row of a batch file writes, in a folder of its own per row; a row run
    once more writes into fresh ones (Again), which are then read in its place."""

    def __init__(self, directory, kind):
        self.directory, self.kind = directory, kind
        self.again = {}

    def Path(self, index, name):
        folder = os.path.join(self.directory, f"{self.kind}-{index}")
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, name)

    def Read(self, index, name):
        if index in self.again:
            return self.again[index].Read(index, name)
        try:
            with open(self.Path(index, name), "rb") as handle:
                return handle.read()
        except FileNotFoundError:
            return None

    def Status(self, index):
        match = re.search(rb"status=(\d+)", self.Read(index, "status") or b"")
        return int(match.group(1)) if match else None

    def Again(self, indices):
        """Gives the fresh files the rows of indices run once more into."""
        fresh = Results(self.directory, f"{self.kind}-again")
        self.again.update({index: fresh for index in indices})
        return fresh


def WriteBatch(path, rows, results, capture):
    """Writes a batch file that runs each row (index, lines) as a subroutine of its own, so
    that a row's unclosed quote cannot swallow a redirection, and writes its ERRORLEVEL; with
    capture, what the row writes goes to its file "captured"."""
    lines = ["@ECHO OFF"]
    for index, _ in rows:
        redirection = f" > {WindowsPath(results.Path(index, 'captured'))}" if capture else ""
        lines += [f"CALL :row{index}{redirection}",
                  f"ECHO status=%ERRORLEVEL% > {WindowsPath(results.Path(index, 'status'))}"]
    lines.append("GOTO :EOF")
    for index, row_lines in rows:
        lines += [f":row{index}", *row_lines, "EXIT /B %ERRORLEVEL%"]
    with open(path, "wb") as handle:
        handle.write("".join(line + "\r\n" for line in lines).encode())
    return WindowsPath(path)


def Matches(got, want):
    return got is not None and (want.fullmatch(got) if isinstance(want, re.Pattern) else got == want)


def FillUpDisk(directory):
    """Mounts a small file system at directory/full and fills it up, for writes that fail with a
    full disk."""
    full = os.path.join(directory, "full")
    os.mkdir(full)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], check=True)
    subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(full, "filler")], capture_output=True)


def IdiomsBatch(directory, exe, folder="idioms"):
    """Writes the batch idioms the README gives, each with a file of its own in folder under
    directory; gives its path."""
    os.makedirs(os.path.join(directory, folder), exist_ok=True)
    place = lambda name: WindowsPath(os.path.join(directory, folder, name))
    idioms = os.path.join(directory, folder + ".bat")
    with open(idioms, "wb") as handle:
        handle.write("".join(line + "\r\n" for line in [
            "@ECHO OFF",
            f"{exe} 172.4.3.255",
            f"IF ERRORLEVEL 1 (ECHO no match > {place('if.txt')}) ELSE (ECHO match > {place('if.txt')})",
            f"FOR /F %%A IN ('{exe} 172.1.1.255 255.255.255.0') DO SET NETWORK=%%A",
            f"ECHO network=%NETWORK% > {place('for.txt')}",
            f"{exe} > {WindowsPath(os.path.join(directory, 'full', 'usage.txt'))} 2> {place('full-err.txt')}",
            f"ECHO status=%ERRORLEVEL% > {place('full-status.txt')}",
        ]).encode())
    return WindowsPath(idioms)


def FaultBatch(directory, host, exe, faults, only=None):
    """Writes the batch file of the fault rows on host (of those whose index is in only, when
    given, into faults' fresh files); gives its path."""
    rows = []
    for index, fault in enumerate(FAULTS):
        if fault.host == host and (only is None or index in only):
            fields = dict(exe=exe, launcher=WindowsPath(LAUNCHER), out=WindowsPath(faults.Path(index, "stdout")),
                          err=WindowsPath(faults.Path(index, "stderr")))
            rows.append((index, [line.format(**fields) for line in fault.lines]))
    name = f"faults-{'long' if host == LONG_HOST else 'host'}{'-again' if only else ''}.bat"
    return WriteBatch(os.path.join(directory, name), rows, faults, capture=False)


# What Wine writes when a thread of its own faults as the process ends, after the program has
# written its answer and exited (seen once in many runs, at address 0x8).
WINE_EXIT_FAULT = re.compile(rb"wine: Unhandled page fault on read access to [0-9A-F]+ at address [0-9A-F]+ "
                             rb"\(thread [0-9a-f]+\), starting debugger\.\.\.\r?\n")


def RunUnresolved(directory, wine, environment, rows=UNRESOLVED):
    """Runs the program under each host name of rows that resolves nowhere, in namespaces of its
    own without the interface; gives each run's result."""
    deep = os.path.join(directory, *["d" * 100] * 3)  # over MAX_PATH (260) with the file's name
    os.makedirs(deep, exist_ok=True)
    shutil.copyfile(EXE, os.path.join(deep, "LONGNAME.EXE"))
    # wine64 starts a 32-bit program through ShellExecuteEx, which Wine holds to MAX_PATH; its
    # i386 loader starts one from any path, as Windows does.
    long_path_loader = "/usr/lib/wine/wine" if IsThirtyTwoBit(EXE) else wine
    return [subprocess.run(["unshare", "--uts", "--net", "--", sys.executable, "-c", WITH_HOST_NAME, row.host,
                            *((long_path_loader, os.path.join(deep, "LONGNAME.EXE")) if row.long_path
                              else (wine, EXE)), "172.1.1.255", "255.255.255.0"],
                           env=environment, capture_output=True, timeout=120) for row in rows]


# The batch sample docs/samples.md shows (docs/examples/logon.bat), by its argument, where
# TARMIQ.EXE is (on PATH, nowhere, or beside the sample, which is called from another folder),
# the host name, and the status and standard output it must give (a pattern: a failure shows
# the report). Without TARMIQ, cmd sets ERRORLEVEL 9009, as Windows' does.
SAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs", "examples", "logon.bat")
NOWHERE_HOST = "nowhere-host"
SAMPLE_ROWS = [
    ("a match", "172.1.1.255", "path", HOST, 0, b"logon: on 172.1.1.255, network 172.1.1.0\r\n"),
    ("a miss", "172.4.3.255", "path", HOST, 1, b"logon: not on 172.4.3.255: 172.1.1.0\r\n"),
    ("a failure", "172.1.1.255", "path", NOWHERE_HOST, 3,
     re.compile(rb"logon: TARMIQ failed with status 1\r\n"
                + Report("EHostLookupError", f'Cannot resolve the host name "{NOWHERE_HOST}": error ', ANY_NUMBER,
                         ".").pattern)),
    ("no TARMIQ on PATH", "172.1.1.255", "none", HOST, 4, b"logon: TARMIQ is not installed\r\n"),
    ("an empty subnet", '""', "path", HOST, 2, b"logon: no subnet given\r\n"),
    ("TARMIQ.EXE beside it, called from another folder", "172.1.1.255", "beside", HOST, 0,
     b"logon: on 172.1.1.255, network 172.1.1.0\r\n"),
    # The line docs/samples.md gives for another batch file: with CALL, that file goes on. Its
    # status is not judged: Wine's cmd gives a CALLed file's EXIT /B as 1.
    ("a line of another batch file, with CALL", "172.1.1.255", "call", HOST, None,
     b"logon: on 172.1.1.255, network 172.1.1.0\r\nthe calling batch file goes on\r\n"),
]


def SampleBatch(directory, samples, host, only=None):
    """Writes the batch file that runs the sample on each row of host (of those whose index is in
    only, when given, into samples' fresh files); gives its path. The sample
    runs in a cmd of its own (Wine's cmd gives a CALLed batch file's EXIT /B status as 1, where
    Windows' gives it as it is), from a folder that holds no TARMIQ.EXE."""
    installed, share, elsewhere = (os.path.join(directory, f"sample-{host}-{name}")
                                   for name in ("installed", "share", "elsewhere"))
    for folder in (installed, share, elsewhere):
        os.makedirs(folder, exist_ok=True)
    for folder in (installed, share):
        shutil.copyfile(EXE, os.path.join(folder, "TARMIQ.EXE"))
    path_sample = WindowsPath(shutil.copy(SAMPLE, directory))
    beside_sample = WindowsPath(shutil.copy(SAMPLE, share))
    start = lambda where, argument: ([f"CALL {path_sample} {argument}", "ECHO the calling batch file goes on"]
                                     if where == "call" else
                                     [f"CMD /C {beside_sample if where == 'beside' else path_sample} {argument}"])
    rows = [(index, ["SETLOCAL", f"CD /D {WindowsPath(elsewhere)}",
                     *([f'SET "PATH={WindowsPath(installed)};%PATH%"'] if where in ("path", "call") else []),
                     *start(where, argument)])
            for index, (_, argument, where, row_host, _, _) in enumerate(SAMPLE_ROWS)
            if row_host == host and (only is None or index in only)]
    name = f"samples-{host}{'-again' if only else ''}.bat"
    return WriteBatch(os.path.join(directory, name), rows, samples, capture=True)


def CaseProblems(case, status, out):
    problems = []
    if status != case.status:
        problems.append(f"status {status}, expected {case.status}")
    if out != case.out:
        problems.append(f"stdout {out!r}, expected {case.out!r}")
    if case.posix is not None:
        posix = subprocess.run([POSIX, *case.posix], capture_output=True)
        if (posix.returncode, posix.stdout) != (status, out):
            problems.append(f"POSIX build gave {posix.returncode} {posix.stdout!r}")
    return problems


def CheckIdioms(tally, directory, folder="idioms"):
    def Idiom(name):
        try:
            return open(os.path.join(directory, folder, name), "rb").read()
        except FileNotFoundError:
            return None

    tally.Check("IF ERRORLEVEL 1 sees no match",
                [] if (Idiom("if.txt") or b"").strip() == b"no match" else [f"got {Idiom('if.txt')!r}"])
    tally.Check("FOR /F captures the echo",
                [] if (Idiom("for.txt") or b"").strip() == b"network=172.1.1.0" else [f"got {Idiom('for.txt')!r}"])
    tally.Check("a full disk under the usage screen is reported on standard error",
                [] if (Idiom("full-status.txt") or b"").split() == [b"status=1"]
                and Matches(Idiom("full-err.txt"), Report("EInOutError", "I/O error 112."))
                else [f"got {Idiom('full-status.txt')!r} {Idiom('full-err.txt')!r}"])


def UnresolvedProblems(row, result):
    report = ReportPattern("LONGNAME.EXE" if row.long_path else "TARMIQ.EXE", "EHostLookupError",
                           f'Cannot resolve the host name "{row.shown}": error ', ANY_NUMBER, ".")
    # Two lines for a reader that splits on line feeds, and for one that reads code page 1252 and
    # splits on every Unicode line break.
    lines = result.stdout.decode("cp1252", "replace").splitlines()
    return [] if result.returncode == 1 and report.fullmatch(result.stdout) and result.stderr == b"" \
        and result.stdout.count(b"\n") == 2 and len(lines) == 2 \
        else [f"got {result.returncode} {result.stdout!r} {result.stderr!r}, {len(lines)} lines"]


def FaultProblems(fault, faults, index):
    problems = []
    status = faults.Status(index)
    if fault.status is not None and status != fault.status:
        problems.append(f"status {status}, expected {fault.status}")
    for stream, want in (("stdout", fault.out), ("stderr", fault.err)):
        if want is not None and not Matches(faults.Read(index, stream), want):
            shown = want.pattern if isinstance(want, re.Pattern) else want
            problems.append(f"{stream} {faults.Read(index, stream)!r}, expected {shown!r}")
    return problems


def Inside(directory):
    """Sets up the namespaces' host and network, runs the batch files and compares."""
    # A second adapter after the first: its address must never be the one that counts.
    BecomeHost(directory, HOST, ADDRESS, LATER_ADDRESS)
    FillUpDisk(directory)
    # The rows in this namespace share one Wine server, kept up with its services' output
    # detached, so that each batch ends with its own work (harness.StartWine).
    wine, environment = StartWine(directory, keep_server=True)
    exe = WindowsPath(EXE)
    cmd = lambda batch, *before: subprocess.run([*before, wine, "cmd", "/c", batch], env=environment,
                                                capture_output=True, timeout=300)
    cases, faults, samples = Results(directory, "case"), Results(directory, "fault"), Results(directory, "sample")
    case_rows = [(index, [f"{exe} {case.command_line}".rstrip(" ")]) for index, case in enumerate(CASES)]
    # The long host name and the sample's failure resolve nowhere: namespaces of their own,
    # without the interface, whose Wine processes must be their own too (Wine answers the host
    # name from the adapters they see): they run once the kept server has been ended, each
    # starting a server of its own there.
    nowhere = lambda host: ("unshare", "--uts", "--net", "--", sys.executable, "-c", WITH_HOST_NAME, host)
    reruns = Reruns()
    runs = [cmd(WriteBatch(os.path.join(directory, "cases.bat"), case_rows, cases, capture=True)),
            cmd(IdiomsBatch(directory, exe)), cmd(SampleBatch(directory, samples, HOST)),
            cmd(FaultBatch(directory, HOST, exe, faults))]
    # A row whose program Wine did not start (harness.NotStarted: cmd's 9009 under load, the
    # launcher's 250, Wine's client or server failing on standard error) runs once more, in
    # fresh files, counted in the closing line; a row whose program ran and answered wrongly,
    # crashed or reported badly never does.
    again = [index for index, _ in case_rows if NotStarted(cases.Status(index))]
    for index in again:
        reruns.Add("case", CASES[index].name, NotStarted(cases.Status(index)))
    if again:
        runs.append(cmd(WriteBatch(os.path.join(directory, "cases-again.bat"),
                                   [row for row in case_rows if row[0] in again], cases.Again(again), capture=True)))
    # The idioms keep no status of their own: cmd says on standard error when it found no program.
    idioms = "idioms"
    if b"as an internal or external command" in runs[1].stderr or WINE_TROUBLE.search(runs[1].stderr):
        reruns.Add("idioms", "the README's batch idioms", "Wine's cmd did not start the program")
        idioms = "idioms-again"
        runs.append(cmd(IdiomsBatch(directory, exe, idioms)))

    def SamplesAgain(host, before):
        # The sample answers 4 when cmd found no program: where it is there, Wine did not start it.
        again = [index for index, (_, _, where, row_host, _, _) in enumerate(SAMPLE_ROWS)
                 if row_host == host and where != "none" and samples.Status(index) == 4]
        for index in again:
            reruns.Add("sample", SAMPLE_ROWS[index][0], "the sample found no program where it is")
        if again:
            runs.append(cmd(SampleBatch(directory, samples.Again(again), host, set(again)), *before))

    def FaultsAgain(host, before):
        why = {index: NotStarted(faults.Status(index), faults.Read(index, "stderr"),
                                 any("{launcher}" in line for line in fault.lines))
               for index, fault in enumerate(FAULTS) if fault.host == host}
        again = [index for index, reason in why.items() if reason]
        for index in again:
            reruns.Add("fault", FAULTS[index].name, why[index])
        if again:
            runs.append(cmd(FaultBatch(directory, host, exe, faults.Again(again), set(again)), *before))

    SamplesAgain(HOST, ())
    FaultsAgain(HOST, ())
    StopWine(wine, environment)
    runs += [cmd(SampleBatch(directory, samples, NOWHERE_HOST), *nowhere(NOWHERE_HOST)),
             cmd(FaultBatch(directory, LONG_HOST, exe, faults), *nowhere(LONG_HOST))]
    SamplesAgain(NOWHERE_HOST, nowhere(NOWHERE_HOST))
    FaultsAgain(LONG_HOST, nowhere(LONG_HOST))
    unresolved = RunUnresolved(directory, wine, environment)
    # A run whose answer was whole, status and report, but after which Wine faulted in a thread
    # of its own runs once more, counted; any other fault counts against the program.
    for index, (row, result) in enumerate(zip(UNRESOLVED, unresolved)):
        answered = subprocess.CompletedProcess(result.args, result.returncode, result.stdout, b"")
        if WINE_EXIT_FAULT.fullmatch(result.stderr) and not UnresolvedProblems(row, answered):
            reruns.Add("unresolved", row.name, "Wine faulted in a thread of its own after the program's answer")
            unresolved[index] = RunUnresolved(directory, wine, environment, [row])[0]
    lookup_problems = RunLookups(directory, wine, environment)

    tally = Tally()
    for index, case in enumerate(CASES):
        tally.Check(case.name, CaseProblems(case, cases.Status(index), cases.Read(index, "captured")))
    CheckIdioms(tally, directory, idioms)
    for index, (name, _, _, _, status, out) in enumerate(SAMPLE_ROWS):
        got = (samples.Status(index), samples.Read(index, "captured"))
        tally.Check(f"the batch sample on {name}", [] if status in (None, got[0]) and Matches(got[1], out)
                    else [f"got {got}, expected {(status, out)}"])
    for row, result in zip(UNRESOLVED, unresolved):
        tally.Check(row.name, UnresolvedProblems(row, result))
    for index, fault in enumerate(FAULTS):
        tally.Check(f"fault: {fault.name}", FaultProblems(fault, faults, index))
    for row, problems in zip(LOOKUPS, lookup_problems):
        tally.Check(row.name, problems)
    tally.Check(f"Wine started every program but at most {Reruns.LIMIT}", reruns.Problems())
    if tally.failed:
        for run in runs:
            print("cmd said:", run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
    return tally.Finish(reruns.Summary())


def main():
    CheckArguments(__doc__, len(sys.argv) in (4, 6) and os.path.isfile(EXE) and os.path.isfile(LAUNCHER))
    if len(sys.argv) > 4 and sys.argv[4] == "--inside":
        return Inside(sys.argv[5])
    if not os.path.exists(POSIX):
        Skip(f"the POSIX build {POSIX} is missing")
    CheckWine(IsThirtyTwoBit(EXE))
    return RerunInNamespaces(__file__, [EXE, POSIX, LAUNCHER])


if __name__ == "__main__":
    sys.exit(main())
