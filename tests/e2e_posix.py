#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""End-to-end cases for the POSIX tarmiq: each run gets namespaces of its own (unshare, as
root, or without root inside a user namespace the suite makes itself, where only the row that
runs as another user is skipped, by name) with its own host name, /etc/hosts and a files-only name service, so the real resolver
answers and nothing leaves the machine.

Usage: e2e_posix.py [--memcheck | --deadline-rows] PROGRAM SHIM.so...   (the preload shims, built
from tests/shims/)

--memcheck runs every run under valgrind's memcheck, whose findings count; the rows it would
hold to a deadline of their own are named and left to the plain run. --deadline-rows runs only
the rows of the deadline, its thread and wait, and SIGALRM (the sanitizers' build does).

TARMIQ_EMULATOR, when set, is the command that runs a program of another architecture (qemu-user
with its C library's folder): the program and its copies run under it, the shims inside it.

TARMIQ_ROWS, when set, is a regular expression: only the rows whose names it finds run, and the
closing line says so. It is for a developer's loop: under CI=true the suite refuses it.

TARMIQ_ROOT, when set, is the folder of another system (Debian 11's, made by
tools/make_debian_root.sh) that every run takes place in: its C library, name-service modules,
/etc, shell and tools. The program's folder, the shims' and the temporary folder appear inside
it under their own paths, so that every path means the same there."""

import dataclasses
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

from harness import BECOME_HOST, USAGE, CheckArguments, DeadlineSeconds, HostFiles, IoError, ProfileLine, ReportPattern, Skip, Tally

OPTIONS = [argument for argument in sys.argv[1:] if argument.startswith("--")]
ARGUMENTS = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
BINARY = os.path.abspath(ARGUMENTS[0]) if ARGUMENTS else ""
EMULATOR = os.environ.get("TARMIQ_EMULATOR", "").split()
ROOT = os.path.abspath(os.environ["TARMIQ_ROOT"]) if os.environ.get("TARMIQ_ROOT") else ""
# The Python that runs a step inside the runs' system.
PYTHON = "python3" if ROOT else sys.executable


def Program(path):
    """Gives the command that runs the program file at path: under the emulator, if any."""
    return (*EMULATOR, path)

HOST = "tarmiq-host"
HOSTS = f"127.0.0.1 localhost\n172.1.1.100 {HOST}\n"

# Inside the namespaces: take the host name and lay the test's files over the system's (or an
# /etc without a hosts file); in another system's root, show it /proc and the folders the test
# uses (TQ_FOLDERS, a line each); then run the command with standard output as the case wants.
INSIDE = BECOME_HOST + r"""
if [ -n "$TQ_ROOT" ]; then
  mount -t proc proc "$TQ_ROOT/proc" || exit 99
  set -f
  IFS='
'
  for folder in $TQ_FOLDERS; do
    mkdir -p "$TQ_ROOT$folder" && mount --bind "$folder" "$TQ_ROOT$folder" || exit 99
  done
  unset IFS
  set +f
fi
if [ -n "$TQ_LOG" ]; then exec 3>"$TQ_LOG"; fi
case $TQ_STDOUT in
  closed) exec >&- ;;
  full) exec >/dev/full ;;
esac
# A root without /dev/null (a chroot, a minimal container): an empty /dev.
if [ -n "$TQ_EMPTY_DEV" ]; then mount -t tmpfs tmpfs "$TQ_ROOT/dev" || exit 99; fi
if [ -n "$TQ_ROOT" ]; then
  # The shim goes into the command alone, not into chroot.
  set -- chroot "$TQ_ROOT" /usr/bin/env ${TQ_PRELOAD:+"LD_PRELOAD=$TQ_PRELOAD"} "$@"
elif [ -n "$TQ_PRELOAD" ]; then
  export LD_PRELOAD="$TQ_PRELOAD"
fi
exec "$@"
"""

# Under --memcheck every run goes through valgrind's memcheck, whose findings count here.
MEMCHECK = "--memcheck" in OPTIONS
memcheck_totals = {"runs": 0, "errors": 0, "definitely lost": 0}


class Result:
    def __init__(self, status, out, err, cpu=0.0):
        self.status, self.out, self.err = status, out, err
        self.cpu = cpu  # seconds of processor time the run's processes took


def ReadAll(descriptor):
    """Reads a pipe or terminal to its end, then closes it."""
    data = b""
    while True:
        try:
            chunk = os.read(descriptor, 65536)
        except OSError:  # a terminal whose other side has closed
            break
        if not chunk:
            break
        data += chunk
    os.close(descriptor)
    return data


# The preload shims, built from tests/shims/, by name.
SHIMS = {os.path.splitext(os.path.basename(path))[0]: os.path.abspath(path) for path in ARGUMENTS[1:]}
# What a run in another system's root must see there, parents first: with the suite's own folder,
# for its DNS server.
TESTS = os.path.dirname(os.path.abspath(__file__))
FOLDERS = sorted({tempfile.gettempdir(), os.path.dirname(BINARY), TESTS, *map(os.path.dirname, SHIMS.values())},
                 key=len)


@dataclasses.dataclass(frozen=True)
class Setting:
    """How one run is set up: its namespaces' host and name service, its process's limits and
    user, and its standard output."""
    host: str = HOST
    hosts: str | None = HOSTS      # the /etc/hosts text; None: /etc without a hosts file
    hosts_mode: int = 0o644
    sources: str = "files"         # the name service's sources for hosts, in order
    resolver: str = ""             # the resolv.conf text
    user: int | None = None        # runs it as this uid
    limit_kib: int | None = None   # caps its address space
    task_limit: int | None = None  # caps the tasks (processes and threads) of its user
    file_limit: int | None = None  # caps the size of the files it writes
    preload: str | None = None     # the name of a shim to load into it
    program: tuple | None = None   # another command to run in its place
    environment: tuple = ()        # (name, value) pairs more for its environment
    # pipe, file, closed, full, broken (a pipe whose reader has gone), terminal or nonblocking
    # (a full non-blocking pipe that is drained only after a while)
    stdout: str = "pipe"
    empty_dev: bool = False        # runs it with an empty /dev, as a root without /dev/null


def Environment(directory, setting):
    """Writes the run's name-service files into directory; gives the environment that tells
    INSIDE how to set up the namespaces."""
    environment = dict(os.environ, TQ_HOST=setting.host, TQ_STDOUT=setting.stdout, TQ_LOG="", TQ_PROGRAM=BINARY,
                       TQ_EMPTY_DEV="1" if setting.empty_dev else "",
                       TQ_PRELOAD=SHIMS[setting.preload] if setting.preload else "", TQ_ROOT=ROOT,
                       TQ_FOLDERS="\n".join(FOLDERS),
                       **HostFiles(directory, setting.hosts or "", setting.sources, setting.resolver),
                       **dict(setting.environment))
    os.chmod(environment["TQ_HOSTS"], setting.hosts_mode)
    if setting.hosts is None:
        environment["TQ_ETC"] = os.path.join(directory, "etc")
        os.mkdir(environment["TQ_ETC"])
    return environment


def Command(arguments, setting, directory, environment):
    """Gives the command that runs the program as setting says, in namespaces of its own."""
    program = setting.program
    if program is None and setting.user is not None:
        # Another user may not reach the build folder (a clone in a private folder): that
        # user runs a copy, under the same name, in this folder, which any user may enter.
        os.mkdir(os.path.join(directory, "user"), 0o755)
        copy = shutil.copy(BINARY, os.path.join(directory, "user", os.path.basename(BINARY)))
        os.chmod(copy, 0o755)  # a build under umask 077 leaves the program its owner's alone
        program = Program(copy)
    command = [*(program or Program(BINARY)), *arguments]
    if MEMCHECK and setting.program is None:
        # The log goes to a descriptor of its own: a log file opened by valgrind could take
        # the place of a closed standard output.
        environment["TQ_LOG"] = os.path.join(directory, "memcheck.log")
        command = ["valgrind", "--leak-check=full", "--errors-for-leak-kinds=definite",
                   "--error-exitcode=97", "--log-fd=3", *command]
    if setting.limit_kib is not None:
        command = ["prlimit", f"--as={setting.limit_kib * 1024}", *command]
    if setting.file_limit is not None:
        command = ["prlimit", f"--fsize={setting.file_limit}", *command]
    if setting.task_limit is not None:
        command = ["prlimit", f"--nproc={setting.task_limit}", *command]
    if setting.user is not None:
        command = ["setpriv", f"--reuid={setting.user}", f"--regid={setting.user}", "--clear-groups", *command]
    return ["unshare", "--uts", "--mount", "--net", "--", "sh", "-c", INSIDE, "sh", *command]


# Seconds any one run may take, under memcheck or qemu-user too: every deadline a row waits for is
# shortened to 10 s at most, so a run that takes longer has waited for something it should not.
RUN_LIMIT = 40


class Stdout:
    """Standard output as a run's setting wants it: what the process gets, and how what it
    wrote is read back once it has ended."""

    def __init__(self, kind, directory):
        self.kind, self.reader, self.filler = kind, None, 0
        if kind == "file":
            self.target = open(os.path.join(directory, "out"), "w+b")
        elif kind == "broken":
            reader, self.target = os.pipe()
            os.close(reader)
        elif kind == "terminal":
            self.reader, self.target = pty.openpty()
            tty.setraw(self.target)  # no CR insertion: the bytes arrive as written
        elif kind == "nonblocking":
            self.reader, self.target = os.pipe()
            os.set_blocking(self.target, False)
            try:
                while True:
                    self.filler += os.write(self.target, b"f" * 65536)
            except BlockingIOError:
                pass
        else:
            self.target = subprocess.PIPE if kind == "pipe" else subprocess.DEVNULL

    def Wait(self, process):
        """Waits for process to end; gives what it wrote to standard output and to standard error."""
        if self.kind == "nonblocking":
            os.close(self.target)
            time.sleep(0.5)  # long enough for the program to meet the full pipe
            out = ReadAll(self.reader)
            if out[:self.filler] != b"f" * self.filler:
                raise RuntimeError("the pipe's earlier contents were changed")
            err = process.stderr.read()
            process.wait(timeout=RUN_LIMIT)
            return out[self.filler:], err
        try:
            out, err = process.communicate(timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            err += f"\n(killed after {RUN_LIMIT} s)".encode()
        if self.kind == "file":
            self.target.seek(0)
            out = self.target.read()
            self.target.close()
        elif self.kind in ("broken", "terminal"):
            os.close(self.target)
            out = ReadAll(self.reader) if self.reader is not None else b""
        return out or b"", err


def NonBlockingPipe():
    """A full non-blocking pipe, drained only after half a second, takes the usage screen whole:
    the program waits for room in poll, and so takes next to no processor time meanwhile (a loop
    of writes that fail with EAGAIN would take the half second)."""
    result = Run([], stdout="nonblocking")
    problems = Expect(result, 255, USAGE)
    if MEMCHECK or EMULATOR:
        print(f"  under {'valgrind' if MEMCHECK else EMULATOR[0]} the processor time ({result.cpu:.3f} s) is not judged")
    elif result.cpu > 0.2:
        problems.append(f"the run took {result.cpu:.3f} s of processor time waiting for room")
    return problems


def TerminalLineByLine():
    """Standard output on a terminal is written a line at a time, as each line ends (strace counts
    the program's writes to it); the same screen to a pipe goes in blocks of 128 bytes."""
    problems = []
    lines = USAGE.count(b"\n")
    for stdout, writes in (("terminal", lines), ("pipe", -(-len(USAGE) // 128))):
        with tempfile.TemporaryDirectory() as scratch:
            log = os.path.join(scratch, "writes")
            result = Run([], stdout=stdout, program=("strace", "-qq", "-e", "trace=write", "-e", "signal=none",
                                                     "-o", log, *Program(BINARY)))
            made = len(re.findall(r"^write\(1, ", open(log).read(), re.M)) if os.path.exists(log) else 0
        problems += [f"to a {stdout}: {problem}" for problem in Expect(result, 255, USAGE)]
        if made != writes:
            problems.append(f"to a {stdout}: {made} writes, not {writes}")
    return problems


def CountMemcheck(log):
    with open(log) as handle:
        text = handle.read()
    memcheck_totals["runs"] += 1
    memcheck_totals["errors"] += sum(int(n) for n in re.findall(r"ERROR SUMMARY: (\d+) errors", text))
    memcheck_totals["definitely lost"] += sum(
        int(n.replace(",", "")) for n in re.findall(r"definitely lost: ([\d,]+) bytes", text))


def Run(arguments, setting=Setting(), **changes):
    """Runs the program (or setting.program) on arguments in fresh namespaces, set up as
    setting, with changes, says. The namespaces are made by INSIDE, which takes its orders from
    the TQ_ variables of the environment."""
    setting = dataclasses.replace(setting, **changes)
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        environment = Environment(directory, setting)
        command = Command(arguments, setting, directory, environment)
        stdout = Stdout(setting.stdout, directory)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        process = subprocess.Popen(command, stdout=stdout.target, stderr=subprocess.PIPE, env=environment)
        out, err = stdout.Wait(process)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if process.returncode == 99:
            raise RuntimeError("could not set up the namespaces: " + err.decode())
        if environment["TQ_LOG"]:
            CountMemcheck(environment["TQ_LOG"])
        return Result(process.returncode, out, err,
                      after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)


@dataclasses.dataclass(frozen=True)
class Row:
    """A run and what it must give: the status, and the standard output and error, each bytes or
    a pattern that must match them whole."""
    name: str
    arguments: tuple
    status: int
    out: object = b""
    err: object = b""
    setting: Setting = Setting()


def Case(name, arguments, status, out=b"", err=b"", **setting):
    return Row(name, tuple(arguments), status, out, err, Setting(**setting))


@dataclasses.dataclass(frozen=True)
class Check:
    """A case that takes steps of its own; steps gives its problems. The address-space limits
    hold valgrind and qemu-user themselves, which need more than any of them."""
    name: str
    steps: object
    under_memcheck: bool = True
    emulated: bool = True
    in_other_root: bool = True     # runs in TARMIQ_ROOT's system too (whose tools may lack its own)


UNRESOLVED = "127.0.0.1 localhost\n"
NOT_FOUND = f'Cannot resolve the host name "{HOST}": Unknown host.'
LONG_HOST = "h" * 64  # the longest host name Linux allows
ESCAPED_X01 = "\\x01" * 51 + "..."  # 64 control characters, shortened to fit the message


def Report(kind, message):
    return ReportPattern(os.path.basename(BINARY), kind, message)


def Expect(result, status, out=b"", err=b""):
    problems = []
    if result.status != status:
        problems.append(f"status {result.status}, expected {status}")
    for name, got, want in (("stdout", result.out, out), ("stderr", result.err, err)):
        matches = want.fullmatch(got) if isinstance(want, re.Pattern) else got == want
        if not matches:
            problems.append(f"{name} {got!r}, expected {want!r}")
    return problems


def ReplacedWhileRunning(folder_too=False, decoy=False):
    """A program file removed while it runs (as an upgrade replaces it) still reports under its
    own name, which the kernel would show with " (deleted)"; so does one whose folder is then
    replaced by a file, and one beside which another file is then named as the kernel shows it."""
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        folder = os.path.join(scratch, "bin")
        os.mkdir(folder, 0o755)
        copy = os.path.join(folder, "tarmiq-upgraded")
        shutil.copy(BINARY, copy)
        environment = (("TQ_UNLINK", copy),) + ((("TQ_FOLDER_TO_FILE", folder),) if folder_too else ()) \
            + ((("TQ_DECOY", "1"),) if decoy else ())
        result = Run(["172.1.1.255"], hosts=UNRESOLVED, preload="unlinks_itself",
                     program=Program(copy), environment=environment)
        problems = Expect(result, 1, ReportPattern("tarmiq-upgraded", "EHostLookupError", NOT_FOUND))
        if os.path.exists(copy) or folder_too and not os.path.isfile(folder):
            problems.append("the program file, or its folder, was still there")
        if decoy and not os.path.isfile(copy + " (deleted)"):
            problems.append("the decoy was not made")
    return problems


# Host names whose reports a reader must be able to tell apart and undo, by what they hold: the
# name given to the kernel (a str, with surrogates for bytes that are not UTF-8) and the name as
# the report shows it.
HOST_NAMES_SHOWN = [
    ("with a backslash and n", "a\\nb", "a\\\\nb"),
    ("with a line feed", "a\nb", "a\\nb"),
    ("with a double quote", 'x": Unknown host.', 'x\\": Unknown host.'),
    ("with U+0085", "a\u0085b", "a\\xc2\\x85b"),
    ("with U+2028", "a\u2028b", "a\\xe2\\x80\\xa8b"),
    ("with a lone byte ff", "a\udcffb", "a\\xffb"),
    ("with an e acute", "caf\u00e9", "caf\u00e9"),
    ("with U+202E, which shows what follows reversed", "x\u202eqimrat", "x\\xe2\\x80\\xaeqimrat"),
]


def HostNameShown(host, shown):
    """Runs the program on a host whose name resolves nowhere: the report shows the name as
    shown, and is two lines for a reader that splits on line feeds and for one that splits on
    every Unicode line break."""
    result = Run(["172.1.1.255"], host=host, hosts=UNRESOLVED)
    problems = Expect(result, 1, Report("EHostLookupError", f'Cannot resolve the host name "{shown}": Unknown host.'))
    lines = result.out.decode("utf-8", "surrogateescape").splitlines()
    if result.out.count(b"\n") != 2 or len(lines) != 2:
        problems.append(f"{result.out.count(chr(10).encode())} line feeds, {len(lines)} Unicode lines")
    return problems


# Failures found in different places of the program: the run that meets each, and the function
# of the program's that finds it.
FAILURE_PLACES = [
    ("an unknown host", ["172.1.1.255"], {"hosts": UNRESOLVED}, "::Ask("),
    ("usage to a closed stdout", [], {"stdout": "closed"}, "::WriteUsage("),
    ("a lost echo", ["172.1.1.255", "255.255.255.0"], {"stdout": "full"}, "::DeliverOutcome("),
]


def CodeOffsets():
    """A report's code offset is the place that found the failure: the same in two runs, whatever
    address each was loaded at; another for a failure found elsewhere; and, in a program that
    keeps its symbols, inside the function that found it (addr2line reads it from the offset,
    which counts from the image's start, where the ELF header is)."""
    problems, offsets = [], {}
    for name, arguments, setting, function in FAILURE_PLACES:
        found = []
        for _ in range(2):
            result = Run(arguments, **setting)
            match = re.search(rb" at ([0-9A-F]{8})\.\n", result.out + result.err)
            found.append(match.group(1).decode() if match else None)
        if None in found or found[0] != found[1]:
            problems.append(f"{name}: the offsets of two runs were {found}")
        offsets[name] = found[0]
    if len(set(offsets.values())) != len(offsets):
        problems.append(f"failures found in different places gave the same offset: {offsets}")
    symbols = b".symtab" in subprocess.run(["readelf", "--section-headers", BINARY], capture_output=True).stdout
    if EMULATOR or not symbols:
        print(f"  {'another architecture' if EMULATOR else 'a stripped program'}: the offsets' functions are "
              "checked on the dev build's")
        return problems
    for name, _, _, function in FAILURE_PLACES:
        if offsets[name]:
            said = subprocess.run(["addr2line", "-f", "-C", "-e", BINARY, "0x" + offsets[name]],
                                  capture_output=True, text=True).stdout.split("\n")[0]
            if function not in said:
                problems.append(f"{name}: offset {offsets[name]} is in {said!r}, not in {function.strip(':(')}")
    return problems


def ModuleNamed(name, reported, inside=None):
    """Runs a copy of the program named name on a host that does not resolve (inside, a shell
    command that ends by running it with exec "$@"); gives the problems unless the report names
    the module reported."""
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        copy = os.path.join(scratch, name)
        shutil.copy(BINARY, copy)
        if inside is None:
            result = Run(["172.1.1.255"], hosts=UNRESOLVED, program=Program(copy))
        else:
            result = Run(["-c", inside, "sh", *Program(copy), "172.1.1.255"], hosts=UNRESOLVED,
                         program=("/bin/sh",))
        return Expect(result, 1, ReportPattern(reported, "EHostLookupError", NOT_FOUND))


def DeepProgram():
    """Runs a copy of the program from a folder whose path is longer than PATH_MAX, which
    /proc cannot give: the report names the module by the name it was started by."""
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        component = "d" * 250
        descriptor = os.open(scratch, os.O_RDONLY)
        for _ in range(17):  # 17 x 251 bytes: more than 4096
            os.mkdir(component, mode=0o755, dir_fd=descriptor)
            deeper = os.open(component, os.O_RDONLY, dir_fd=descriptor)
            os.close(descriptor)
            descriptor = deeper
        with open(BINARY, "rb") as source:
            copy = os.open("deep-tarmiq", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=descriptor)
            os.write(copy, source.read())
            os.close(copy)
        os.close(descriptor)
        # The shell's cd goes by the whole path, which would be too long: each step is relative.
        inside = (f"import os, sys; os.chdir({scratch!r})\nfor _ in range(17): os.chdir({component!r})\n"
                  f"command = {list(Program('./deep-tarmiq'))!r} + sys.argv[1:]\n"
                  "os.execvp(command[0], command)")
        result = Run(["-c", inside, "172.1.1.255"], hosts=UNRESOLVED, program=(PYTHON,))
        return Expect(result, 1, ReportPattern("deep-tarmiq", "EHostLookupError", NOT_FOUND))


def Interpreter(path):
    """Gives the dynamic loader an ELF program at path names (its PT_INTERP)."""
    headers = subprocess.run(["readelf", "--program-headers", path], capture_output=True, text=True, check=True)
    return re.search(r"Requesting program interpreter: (\S+)\]", headers.stdout).group(1)


def StartedThroughLoader():
    """Runs a copy of the program through its dynamic loader ("ld.so PROGRAM"): the report names
    the program's file, whose image the code position is in, not the loader the kernel ran; a
    line feed in its name, which the maps file writes as \\012, reads as a direct start has it."""
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        # qemu-user opens the program it is given on this machine, not under its -L folder.
        loader = Interpreter(BINARY)
        if "-L" in EMULATOR and os.path.exists(os.path.join(EMULATOR[EMULATOR.index("-L") + 1], loader.lstrip("/"))):
            loader = os.path.join(EMULATOR[EMULATOR.index("-L") + 1], loader.lstrip("/"))
        for name, shown in (("loaded-tarmiq", "loaded-tarmiq"), ("loaded\ntarmiq", "loaded\\ntarmiq")):
            copy = shutil.copy(BINARY, os.path.join(scratch, name))
            for start, program in (("through the loader", (*EMULATOR, loader, copy)), ("directly", Program(copy))):
                result = Run(["172.1.1.255"], hosts=UNRESOLVED, program=program)
                problems += [f"{name!r} {start}: {problem}"
                             for problem in Expect(result, 1, ReportPattern(shown, "EHostLookupError", NOT_FOUND))]
    return problems


# A resolver that asks the test's DNS server alone, once, for a second.
RESOLVER = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"
DEADLINE = DeadlineSeconds()
NO_ANSWER = f'Cannot resolve the host name "{HOST}": No answer within {DEADLINE} seconds.'


@dataclasses.dataclass
class Timed:
    result: Result
    took: float          # seconds, from the server's start to the run's end
    waits: list          # the program's timed waits: (clock, seconds from then)
    sent: int            # the signals the server sent it


def WithDns(mode, arguments, deadline=None, handed_over="", signals="", program=None, **setting):
    """Runs the program (or program) on arguments with the test's DNS server (tests/dns_server.py)
    in mode answering the host name, the only source after an /etc/hosts that lacks it; with
    deadline, a timed wait of the program's longer than that many seconds is shortened to them
    (the shim deadline_shortened); handed_over is the SIGALRM set-up it starts with, signals
    what the server sends it (TQ_CHILD_SIGALRM and TQ_SIGNALS)."""
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o777)
        waits, sent = os.path.join(scratch, "waits"), os.path.join(scratch, "sent")
        environment = (("TQ_CHILD_SIGALRM", handed_over), ("TQ_SIGNALS", signals), ("TQ_SENT", sent),
                       *setting.pop("environment", ()))
        if deadline:
            environment += (("TQ_WAITS", waits), ("TQ_DEADLINE", str(deadline)),
                            ("TQ_CHILD_PRELOAD", SHIMS["deadline_shortened"]))
        started = time.monotonic()
        result = Run(arguments, hosts=UNRESOLVED, sources="files dns", resolver=RESOLVER,
                     program=(PYTHON, os.path.join(TESTS, "dns_server.py"), *mode, *(program or Program(BINARY))),
                     environment=environment, **setting)
        took = time.monotonic() - started
        logged = [tuple(line.split()) for line in open(waits)] if os.path.exists(waits) else []
        count = int(open(sent).read()) if os.path.exists(sent) else 0
    return Timed(result, took, logged, count)


def AtDeadline(timed, deadline, out=None, err=b"", earliest=None):
    """Gives the problems of a run that must end at the deadline (shortened to deadline
    seconds; not before earliest, when given) with the lookup's report and status 1."""
    problems = Expect(timed.result, 1, Report("EHostLookupError", NO_ANSWER) if out is None else out, err)
    if timed.waits[:1] != [("monotonic", str(DEADLINE))]:
        problems.append(f"the program's timed waits were {timed.waits}, not one of {DEADLINE} s on the monotonic clock first")
    earliest = earliest or deadline
    if not earliest <= timed.took < earliest + 6:
        problems.append(f"the run took {timed.took:.1f} s; it should have ended at {earliest} s")
    return problems


def EndsAtDeadline():
    """A DNS server that truncates over UDP and then holds the TCP connection open, which the C
    library's TCP path waits on for ever: the run ends at the deadline, a minute, with the
    lookup's report and status 1. The shim shortens the minute to 3 s and shows it was asked
    for, on the monotonic clock; the run must take the 3 s, and not much more."""
    return AtDeadline(WithDns(("hold",), ["172.1.1.255"], deadline=3), 3)


def AnswersBeforeDeadline():
    """A lookup that answers, over TCP, before the deadline is neither cut nor kept waiting: the
    same server, whose TCP answer comes after 2 s, against the deadline shortened to 8 s; a
    match ends the run with 0 as soon as the answer is in, well before the deadline."""
    timed = WithDns(("slow", "2", "10.9.9.9"), ["10.9.9.255", "255.255.255.255"], deadline=8)
    problems = Expect(timed.result, 0, b"10.9.9.9\r\n")
    if timed.waits[:1] != [("monotonic", str(DEADLINE))]:
        problems.append(f"the program's timed waits were {timed.waits}")
    if not 2 <= timed.took < 6:
        problems.append(f"the run took {timed.took:.1f} s: it should have ended once the answer came, after 2 s")
    return problems


def DeadlineUntouchedBySignals():
    """No SIGALRM of anyone's moves the deadline (shortened to 3 s), whichever way the caller
    handed SIGALRM over: a stream of them across it, SIGALRM ignored; one sent while the run is
    stopped and pending at the expiry, the run continued after it (it ends at once); one pending
    and blocked; and at the deadline a closed standard output's report goes to standard error
    (the resolver's socket must not take its place)."""
    report = Report("EHostLookupError", NO_ANSWER)
    problems = []
    for name, handed_over, signals, stdout, earliest in (
            ("a stream across the deadline", "ignore", "1-5/0.0002:ALRM", "pipe", 3),
            ("a SIGALRM while stopped across the deadline", "ignore", "1:STOP,1.5:ALRM,5:CONT", "pipe", 5),
            ("SIGALRMs kept pending", "block", "0.5-4/0.5:ALRM", "closed", 3)):
        timed = WithDns(("hold",), ["172.1.1.255"], deadline=3, handed_over=handed_over, signals=signals,
                        stdout=stdout)
        out, err = (b"", report) if stdout == "closed" else (report, b"")
        problems += [f"{name}: {problem}" for problem in AtDeadline(timed, 3, out, err, earliest)]
        if timed.sent < 2:
            problems.append(f"{name}: only {timed.sent} signals were sent")
    return problems


def ReportNeverReachesSocket():
    """With standard output closed and no /dev/null to hold it (an empty /dev), the resolver's TCP
    socket must not become standard output: at the deadline the report goes to standard error,
    and the DNS server, which records what each held connection sends, receives none of it."""
    report = Report("EHostLookupError", NO_ANSWER)
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o777)
        received = os.path.join(scratch, "received")
        timed = WithDns(("hold",), ["172.1.1.255"], deadline=3, stdout="closed", empty_dev=True,
                        environment=(("TQ_RECEIVED", received),))
        problems = AtDeadline(timed, 3, b"", report)
        data = open(received, "rb").read() if os.path.exists(received) else None
    if data is None:
        problems.append("the DNS server recorded nothing: no query came over TCP")
    elif b"Exception" in data or b"Cannot resolve" in data:
        problems.append(f"the report reached the DNS server: {data[-120:]!r}")
    elif not data:
        problems.append("no query came over TCP")
    return problems


def CallersTimerActs():
    """A timer of the caller's is the caller's: "alarm 3; exec tarmiq" against a held lookup and
    "timeout -s ALRM 3 tarmiq" each end the run at 3 s by SIGALRM (status 142, and timeout's
    124), as they would any program; and a caller's timer firing every 0.1 ms at a SIGALRM it
    ignores never ends a lookup that answers."""
    problems = []
    timed = WithDns(("hold",), ["172.1.1.255"], deadline=10, handed_over="alarm:3")
    problems += [f"alarm 3: {problem}" for problem in Expect(timed.result, 128 + signal.SIGALRM)]
    # No shim: it would be preloaded into timeout, a program of this machine's, not the emulator's.
    timeout = WithDns(("hold",), ["172.1.1.255"], program=("timeout", "-s", "ALRM", "3", *Program(BINARY)))
    problems += [f"timeout -s ALRM 3: {problem}" for problem in Expect(timeout.result, 124)]
    for name, run in (("alarm 3", timed), ("timeout -s ALRM 3", timeout)):
        if not 3 <= run.took < 8:
            problems.append(f"{name}: the run took {run.took:.1f} s, not 3")
    interval = WithDns(("slow", "1", "10.9.9.9"), ["10.9.9.255", "255.255.255.255"], deadline=4,
                       handed_over="interval:0.0001")
    problems += [f"a caller's timer every 0.1 ms: {problem}" for problem in Expect(interval.result, 0, b"10.9.9.9\r\n")]
    return problems


# Runs the command in its arguments with SIGALRM blocked and one pending, as a parent that
# blocked it and was sent one hands them on through exec.
PENDING_ALARM = r"""
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
os.kill(os.getpid(), signal.SIGALRM)
if signal.SIGALRM not in signal.sigpending():
    sys.exit("no SIGALRM pending")
os.execvp(sys.argv[1], sys.argv[1:])
"""

# Runs the command after its first argument with standard output a pipe that is already full.
# With "alarm": once the command waits in a write to it, sends it a SIGALRM, then drains the
# pipe. With SECONDS: hands the command a timer of its own set to them, as a caller's survives
# exec, and drains the pipe after 10 s. Writes what the command wrote, and exits with its status
# (128 + N when signal N ended it).
FULL_PIPE = r"""
import os, signal, subprocess, sys, time
how, command_line = sys.argv[1], sys.argv[2:]
reader, writer = os.pipe()
os.set_blocking(writer, False)
filled = 0
try:
    while True:
        filled += os.write(writer, b"f" * 65536)
except BlockingIOError:
    pass
os.set_blocking(writer, True)
timer = None if how == "alarm" else float(how)
command = subprocess.Popen(command_line, stdout=writer,
                           preexec_fn=(lambda: signal.setitimer(signal.ITIMER_REAL, timer)) if timer else None)
os.close(writer)
if timer is None:
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            if open(f"/proc/{command.pid}/syscall").read().startswith("1 0x1 "):
                break
        except OSError:
            pass
        time.sleep(0.05)
    else:
        sys.exit("the command never waited in a write to its standard output")
    time.sleep(0.2)
    command.send_signal(signal.SIGALRM)
# Drained only once the command has ended or had the time to: a pipe drained at once could let
# the write go through before the signal takes effect.
try:
    command.wait(timeout=5 if timer is None else 10)
except subprocess.TimeoutExpired:
    pass
data = b""
while chunk := os.read(reader, 65536):
    data += chunk
status = command.wait()
sys.stdout.buffer.write(data[filled:])
sys.exit(status if status >= 0 else 128 - status)
"""


def TimerWhileWriting():
    """A caller's timer of 2 s across a query blocked on a full standard output still fires, after
    the lookup: the run ends by SIGALRM, having written nothing, long before the pipe drains."""
    started = time.monotonic()
    result = Run(["172.1.1.255", "255.255.255.0"], program=(PYTHON, "-c", FULL_PIPE, "2", *Program(BINARY)))
    took = time.monotonic() - started
    problems = Expect(result, 128 + signal.SIGALRM, b"")
    if took >= 8:
        problems.append(f"the run took {took:.1f} s: the caller's timer did not fire")
    return problems


def AlarmAfterTheLookup():
    """Once the lookup has returned, SIGALRM is again what it was before: by default it ends
    the process, which reports nothing of a deadline."""
    result = Run(["172.1.1.255", "255.255.255.0"], program=(PYTHON, "-c", FULL_PIPE, "alarm", *Program(BINARY)))
    return Expect(result, 128 + signal.SIGALRM, b"")


# The shell sample docs/samples.md shows (docs/examples/logon.sh): by its argument, the tarmiq
# on PATH (one that runs, none, or a file that cannot run), the hosts file, and what it must
# give: status, standard output, and a text standard error must hold.
SAMPLE = os.path.join(os.path.dirname(TESTS), "docs", "examples", "logon.sh")
SAMPLE_ROWS = [
    ("a match", "172.1.1.255", "runs", HOSTS, 0, b"logon: on 172.1.1.255, network 172.1.1.0\n", b""),
    ("a miss", "172.4.3.255", "runs", HOSTS, 1, b"logon: not on 172.4.3.255: 172.1.1.0\n", b""),
    ("a failure", "172.1.1.255", "runs", UNRESOLVED, 3, b"",
     re.compile(rb"logon: tarmiq failed: Exception EHostLookupError in module tarmiq at [0-9A-F]{8}\.\n"
                + re.escape(NOT_FOUND.encode()) + rb"\n")),
    # The shell's own line first: dash's "...: 14: tarmiq: not found", bash's "...: command not found".
    ("no tarmiq on PATH", "172.1.1.255", "missing", HOSTS, 4, b"",
     re.compile(rb"[^\n]*: tarmiq: (command )?not found\nlogon: tarmiq is not installed, or cannot run\n")),
    # A file without execute permission: bash's 126 ("...: line 14: /path/tarmiq: Permission
    # denied"), dash's 127.
    ("a tarmiq that cannot run", "172.1.1.255", "cannot run", HOSTS, 4, b"",
     re.compile(rb"[^\n]*tarmiq: Permission denied\nlogon: tarmiq is not installed, or cannot run\n")),
    ("an empty subnet", "", "runs", HOSTS, 2, b"", b"logon: no subnet given\n"),
]
# The line docs/samples.md gives for /etc/profile.d, and where it takes the sample from.
PROFILE_LINE = ProfileLine()
INSTALLED_SAMPLE = "/usr/libexec/tarmiq/logon.sh"

# Inside the run's namespaces: the sample where the packages put it and an empty
# /etc/profile.d, each on a tmpfs of the run's own; then the line as docs/samples.md prints it,
# and what it wrote sourced as a login shell does, on a miss: the shell must go on.
PROFILE = r"""
mount -t tmpfs tmpfs "${2%/*/*}" && mkdir -p "${2%/*}" && cp "$1" "$2" &&
  mount -t tmpfs tmpfs /etc/profile.d || exit 99
eval "$3" || exit 98
for file in /etc/profile.d/*.sh; do . "$file"; done
echo "the shell goes on"
"""


def SampleProblems(shell):
    """Runs the shell sample under shell on each row, with tarmiq on PATH (a folder holding it,
    or a script that runs it under the emulator) or not; and the /etc/profile.d line, sourced
    by shell on a miss."""
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        folder = os.path.join(scratch, "bin")
        os.mkdir(folder, 0o755)
        program = os.path.join(folder, "tarmiq")
        if EMULATOR:
            with open(program, "w") as handle:
                handle.write(f"#!/bin/sh\nexec {' '.join(EMULATOR)} {BINARY} \"$@\"\n")
            os.chmod(program, 0o755)
        else:
            shutil.copy(BINARY, program)
        unrunnable = os.path.join(scratch, "unrunnable")
        os.mkdir(unrunnable, 0o755)
        shutil.copyfile(BINARY, os.path.join(unrunnable, "tarmiq"))
        os.chmod(os.path.join(unrunnable, "tarmiq"), 0o644)
        sample = shutil.copy(SAMPLE, scratch)
        system = "/usr/sbin:/usr/bin:/sbin:/bin"
        paths = {"runs": f"{folder}:{system}", "missing": system, "cannot run": f"{unrunnable}:{system}"}
        path = paths["runs"]
        for name, argument, tarmiq, hosts, status, out, err in SAMPLE_ROWS:
            result = Run([sample, argument], program=(shell,), hosts=hosts, environment=(("PATH", paths[tarmiq]),))
            # Standard error whole: empty, or what the sample says of the failure.
            if (result.status, result.out) != (status, out) or not (err.fullmatch(result.err) if isinstance(err, re.Pattern)
                                                                    else err == result.err):
                problems.append(f"{name}: status {result.status}, {result.out!r} {result.err!r}")
        result = Run([sample, INSTALLED_SAMPLE, PROFILE_LINE], program=(shell, "-c", PROFILE, shell),
                     hosts=f"127.0.0.1 localhost\n10.9.9.9 {HOST}\n", environment=(("PATH", path),))
        if (result.status, result.out, result.err) != (0, b"logon: not on 172.1.1.255: 10.9.9.0\nthe shell goes on\n", b""):
            problems.append(f"/etc/profile.d: status {result.status}, {result.out!r} {result.err!r}")
    return problems


# PowerShell 7, which tools/prepare.sh installs into the build folder: the PowerShell sample and
# the documents' PowerShell lines run in it, with this program as their TARMIQ.EXE (PowerShell
# runs a program by its path whatever its name says).
PWSH = os.environ.get("TARMIQ_PWSH") or os.path.join(os.path.dirname(TESTS), "build", "tools", "pwsh")
POWERSHELL_SAMPLE = os.path.join(os.path.dirname(TESTS), "docs", "examples", "logon.ps1")
# The sample's rows: its argument, whether TARMIQ.EXE is beside it, the hosts file, and the
# status and standard output it must give, with a text its standard error must hold.
POWERSHELL_ROWS = [
    ("a match", "172.1.1.255", True, HOSTS, 0, "logon: on 172.1.1.255, network 172.1.1.0\n", ""),
    ("a miss", "172.4.3.255", True, HOSTS, 1, "logon: not on 172.4.3.255: 172.1.1.0\n", ""),
    ("a failure", "172.1.1.255", True, UNRESOLVED, 3, "",
     f"logon: TARMIQ failed with status 1: Exception EHostLookupError in module TARMIQ.EXE at "),
    ("no TARMIQ", "172.1.1.255", False, HOSTS, 4, "", "logon: TARMIQ is not installed"),
    ("an empty subnet", "", True, HOSTS, 2, "", "logon: no subnet given"),
]


def PowerShell(scratch, *arguments, **setting):
    """Runs PowerShell on arguments in a run's namespaces, its home, caches and temporary files in
    scratch, plain text on its streams."""
    environment = (("HOME", scratch), ("TMPDIR", scratch), ("POWERSHELL_TELEMETRY_OPTOUT", "1"), ("NO_COLOR", "1"),
                   *setting.pop("environment", ()))
    return Run(["-NoProfile", "-NonInteractive", *arguments], program=(PWSH,), environment=environment, **setting)


def PowerShellSampleProblems():
    """Runs docs/examples/logon.ps1 in PowerShell on each row, with the program as the
    TARMIQ.EXE beside it, or none there or on PATH."""
    if not os.access(PWSH, os.X_OK):
        return [f"no PowerShell at {PWSH}: tools/prepare.sh installs it"]
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        for name, argument, beside, hosts, status, out, err in POWERSHELL_ROWS:
            folder = tempfile.mkdtemp(dir=scratch)
            sample = shutil.copy(POWERSHELL_SAMPLE, folder)
            if beside:
                shutil.copy(BINARY, os.path.join(folder, "TARMIQ.EXE"))
            result = PowerShell(folder, "-File", sample, argument, hosts=hosts,
                                environment=(("PATH", "/usr/sbin:/usr/bin:/sbin:/bin"),))
            said = result.err.decode(errors="replace")
            if (result.status, result.out.decode(errors="replace")) != (status, out) or err not in said \
                    or (not err and said):
                problems.append(f"{name}: status {result.status}, {result.out!r} {said[-200:]!r}")
    return problems


def IntuneDetectionLine():
    """Gives docs/windows.md's detection line for Intune's remediation."""
    text = open(os.path.join(os.path.dirname(TESTS), "docs", "windows.md")).read()
    section = text[text.index("## Intune"):]
    return re.search(r"```powershell\n(.*?)```", section, re.DOTALL).group(1)


def IntuneDetectionProblems():
    """Runs the Intune detection line, as docs/windows.md prints it, as 32-bit PowerShell on x64
    Windows sees the machine (ProgramW6432 the 64-bit Program Files, ProgramFiles and
    ProgramFiles(x86) the x86 one): the win64 MSI's program and the win32 one's each give their
    status, 0 on the site and 1 off it; a machine without tarmiq gives 2 and says so, never 0."""
    if not os.access(PWSH, os.X_OK):
        return [f"no PowerShell at {PWSH}: tools/prepare.sh installs it"]
    problems = []
    line = IntuneDetectionLine()
    elsewhere = f"127.0.0.1 localhost\n10.9.9.9 {HOST}\n"
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        for name, installed, hosts, status, said in (("the win64 MSI's, on the site", "64", HOSTS, 0, ""),
                                                     ("the win64 MSI's, elsewhere", "64", elsewhere, 1, ""),
                                                     ("the win32 MSI's, on the site", "86", HOSTS, 0, ""),
                                                     ("none", None, HOSTS, 2, "tarmiq is not installed")):
            machine = tempfile.mkdtemp(dir=scratch)
            folders = {bits: os.path.join(machine, f"Program Files {bits}") for bits in ("64", "86")}
            for folder in folders.values():
                os.mkdir(folder)
            if installed:
                os.mkdir(os.path.join(folders[installed], "tarmiq"))
                shutil.copy(BINARY, os.path.join(folders[installed], "tarmiq", "TARMIQ.EXE"))
            result = PowerShell(machine, "-Command", line, hosts=hosts,
                                environment=(("ProgramW6432", folders["64"]), ("ProgramFiles", folders["86"]),
                                             ("ProgramFiles(x86)", folders["86"])))
            if result.status != status or said not in result.out.decode(errors="replace"):
                problems.append(f"{name}: status {result.status}, expected {status}, {result.out[-200:]!r} "
                                f"{result.err[-200:]!r}")
    return problems


# The command the documentation gives for seeing the address that counts.
CHECK_COMMAND = "perl -MSocket -le 'print inet_ntoa((gethostbyname(shift))[4])' \"$(hostname)\""


def CheckCommandAgrees():
    problems = []
    for first in ("::1", "::ffff:10.9.9.9", "fd00::1", "10.9.9.9"):
        hosts = f"127.0.1.1 other\n{first} {HOST}\n172.1.1.100 {HOST}\n"
        check = Run(["-c", CHECK_COMMAND], hosts=hosts, program=("/bin/sh",))
        answer = Run(["0", "255.255.255.255"], hosts=hosts)
        if check.out.strip() != answer.out.strip() or not answer.out:
            problems.append(f"after {first}: the check says {check.out!r}{check.err!r}, tarmiq {answer.out!r}")
    return problems


# What the program can say when the C library fails a lookup without a reason: glibc 2.31 does
# so for some of its own failed allocations (no error, NETDB_INTERNAL, errno 0).
NO_REASON = Report("EHostLookupError", f'Cannot resolve the host name "{HOST}": no answer from the name service.')


def OutOfMemory():
    """Runs a 128 KiB query under address-space limits from below what the loader needs to
    above what the run needs: each run answers, or reports exhausted memory, or never starts
    (the loader's own failure), or reports that the C library gave no reason (see NO_REASON);
    none crashes, and both of the first two are seen. A limit that leaves no room for the
    lookup's thread's stack still answers: the lookup then runs on the program's own thread."""
    answer, reported, unexplained, problems = 0, 0, 0, []
    report = Report("EOutOfMemory", "Out of memory.")
    for limit in range(1536, 8192 + 1, 128):
        result = Run(["1." * 65535, "255.255.255.255"], limit_kib=limit)
        if (result.status, result.out, result.err) == (1, b"172.1.1.100\r\n", b""):
            answer += 1
        elif result.status == 1 and report.fullmatch(result.out) and result.err == b"":
            reported += 1
        elif result.status == 1 and NO_REASON.fullmatch(result.out) and result.err == b"":
            unexplained += 1
        elif not (result.status == 127 and b"error while loading shared libraries" in result.err):
            problems.append(f"at {limit} KiB: status {result.status}, {result.out[:80]!r} {result.err[:80]!r}")
    if not answer or not reported:
        problems.append(f"{answer} answers and {reported} reports")
    if unexplained:
        print(f"  {unexplained} runs: the C library failed the lookup without a reason")
    return problems


def AllocationOutcome(result, failed_in, crashed_in, sources):
    """Gives what a run with a failed allocation came to, by the names ExhaustedAtEveryAllocation
    counts, or None when it is a fault of the program's."""
    report = Report("EOutOfMemory", "Out of memory.")
    passed_over = Report("EHostLookupError", f'Cannot resolve the host name "{HOST}": Host name lookup failure.')
    if (result.status, result.out, result.err) == (1, b"172.1.1.0\r\n", b""):
        return "answer"
    if result.status == 1 and report.fullmatch(result.out) and result.err == b"" and b" at 00000000." not in result.out:
        return "report"
    if result.status < 0 and failed_in == "libc" and crashed_in == "libc":
        return "C library crash"
    if sources != "files" and failed_in == "libc" and result.status == 1 \
            and passed_over.fullmatch(result.out) and result.err == b"":
        return "source passed over"
    if failed_in == "libc" and result.status == 1 and NO_REASON.fullmatch(result.out) and result.err == b"":
        return "no reason given"
    return None


def ExhaustedAtEveryAllocation(sources):
    """Fails each allocation of a query with echo in turn, alone and with all after it: every
    run answers, or ends with status 1 and the EOutOfMemory report whole on standard output,
    never at position 0. The subnet is long enough that the program allocates too (its lists
    and prefix hold a dotted quad in place). The C library's name service crashes on some of
    its own failed allocations (Debian 12's glibc): such a run is listed, not counted as the
    program's, when the crash is inside the C library too. With a source after files, the C
    library passes over a files source that ran out of memory and asks the next, which leaves
    its own reason (no DNS server answers here); and glibc 2.31 fails the lookup without a reason
    on some of its own (NO_REASON). Such runs are listed too, and only a failed allocation of
    the C library's may end so."""
    subnet = "172.1" + ".1" * 20
    problems = []
    outcomes = dict.fromkeys(("answer", "report", "program's own reported", "C library crash", "source passed over",
                              "no reason given"), 0)
    with tempfile.TemporaryDirectory() as scratch:
        tally_file = os.path.join(scratch, "allocations")

        def Attempt(fail_at, after):
            result = Run([subnet, "255.255.255.0"], preload="malloc_fails", sources=sources,
                         environment=(("TQ_FAIL_AT", str(fail_at)), ("TQ_FAIL_AFTER", "1" if after else "0"),
                                      ("TQ_ALLOCATIONS", tally_file)))
            with open(tally_file) as handle:
                count, failed_in, crashed_in = handle.read().split()
            return result, int(count), failed_in, crashed_in

        _, total, _, _ = Attempt(0, False)
        if total < 3:
            return [f"a query made only {total} allocations: the shim did not count them"]
        for fail_at in range(1, total + 1):
            for after in (False, True):
                result, _, failed_in, crashed_in = Attempt(fail_at, after)
                where = f"allocation {fail_at}{' and after' if after else ''} ({failed_in})"
                outcome = AllocationOutcome(result, failed_in, crashed_in, sources)
                if outcome is None:
                    problems.append(f"{where}: status {result.status} (crashed in {crashed_in}), "
                                    f"{result.out[:90]!r} {result.err[:90]!r}")
                    continue
                outcomes[outcome] += 1
                outcomes["program's own reported"] += outcome == "report" and failed_in == "program"
                if outcome in ("C library crash", "source passed over", "no reason given"):
                    print(f"  {where}: {outcome}, signal {-result.status}" if result.status < 0 else f"  {where}: {outcome}")
    print(f"  hosts: {sources}: {total} allocations; outcomes: {outcomes}")
    if not outcomes["program's own reported"]:
        problems.append("no failed allocation of the program's own was reported")
    return problems


# The rows of the deadline, its thread and wait, and SIGALRM: the sanitizers' build runs these alone.
DEADLINE_CASES = [
    Check("a resolver that never answers ends the run at the deadline", EndsAtDeadline, under_memcheck=False),
    Check("a lookup that answers before the deadline is neither cut nor kept waiting", AnswersBeforeDeadline, under_memcheck=False),
    Check("no SIGALRM moves the deadline: a stream, one pending while stopped, ones blocked; a closed stdout's report goes to stderr",
          DeadlineUntouchedBySignals, under_memcheck=False),
    Check("with stdout closed and no /dev/null, the deadline's report goes to stderr, never to the resolver's socket",
          ReportNeverReachesSocket, under_memcheck=False),
    Check("a caller's timer ends the run when it asks, and never as the deadline", CallersTimerActs, under_memcheck=False),
    Check("a caller's timer across a write to a full pipe fires", TimerWhileWriting),
    Case("a SIGALRM pending at start is not the deadline's", ["172.1.1.255", "255.255.255.0"], 0, b"172.1.1.0\r\n",
         program=(PYTHON, "-c", PENDING_ALARM, *Program(BINARY))),
    Check("after the lookup SIGALRM does what it did before: ends the run without a report", AlarmAfterTheLookup),
]

CASES = [
    # The query and the usage screen.
    Case("usage screen", [], 255, USAGE),
    Case("usage screen for a lone empty quoted pair", ['""'], 255, USAGE),
    Case("example 1 matches and echoes", ["172.1.1.255", "255.255.255.0"], 0, b"172.1.1.0\r\n"),
    Case("example 2 echoes and does not match", ["172.4.3.255", "255.255.0.0"], 1, b"172.1.0.0\r\n"),
    Case("a third argument changes nothing", ["172.1.1.255", "255.0.0.0", "x"], 0, b"172.0.0.0\r\n"),
    Case("quotes inside an argument are dropped", ['172."1".1.255'], 0),
    Case("an empty quoted pair is no argument", ['""', "255.255.0.0"], 1),
    Case("an unknown mask echoes nothing", ["172.1.1.255", "255.255.255.128"], 0),
    Case("128 KiB of components after a 255 are ignored", ["172.1.1.255" + ".9" * 65530, "255.255.255.0"],
         0, b"172.1.1.0\r\n"),
    Case("a 128 KiB prefix does not match", ["172.1" + ".1" * 65530], 1),
    Case("128 KiB of full stops do not match", ["." * 131071], 1),
    Case("10 000 arguments: the first two count", ["172.1.1.255", "255.255.255.0"] + ["x"] * 9998,
         0, b"172.1.1.0\r\n"),
    Case("a high byte is a character like any other", ["172.1.1.\xff"], 1),
    Case("a stray byte after 255 still closes the prefix; a mask must be exact",
         ["172.1.1.255\x7f", "255.255.255.0\x01"], 0),
    Case("a control byte before the first component reads as 0", ["\x01172.1.1.255", "255.0.0.0"],
         1, b"172.0.0.0\r\n"),
    Case("a line feed after 255 still closes the prefix", ["172.1.1.255\n"], 0),

    # Which address counts.
    Case("the first address in file order counts", ["10.9.9.255", "255.255.255.255"], 0, b"10.9.9.9\r\n",
         hosts=f"10.9.9.9 {HOST}\n172.1.1.100 {HOST}\n"),
    Case("a later address never takes part", ["172.1.1.255"], 1, hosts=f"10.9.9.9 {HOST}\n172.1.1.100 {HOST}\n"),
    # glibc reads a host name of digits alone as inet_aton reads an address (decimal, octal with a
    # leading 0) and never asks a name source.
    Case("a host name of digits alone is read as an address, not looked up", ["0.0.48.255", "255.255.255.255"], 0,
         b"0.0.48.57\r\n", host="12345", hosts="172.1.1.100 12345\n"),
    Case("a host name of digits with a leading 0 is read as octal", ["0.0.0.255", "255.255.255.255"], 0,
         b"0.0.0.83\r\n", host="000123", hosts="172.1.1.100 000123\n"),
    Case("127.0.1.1 listed second is not moved ahead", ["172.1.1.255", "255.255.255.255"], 0,
         b"172.1.1.100\r\n", hosts=f"172.1.1.100 {HOST}\n127.0.1.1 {HOST}\n"),
    Case("a host with more names than the resolver's first buffer holds is still found",
         ["172.1.1.255", "255.255.255.255"], 0, b"172.1.1.100\r\n",
         hosts=f"172.1.1.100 {HOST} " + " ".join(f"alias-{n:04}" for n in range(600)) + "\n"),
    Case("a host with 100 000 names is still found", ["172.1.1.255", "255.255.255.255"], 0, b"172.1.1.100\r\n",
         hosts=f"172.1.1.100 {HOST} " + " ".join(f"alias-{n:06}" for n in range(100000)) + "\n"),
    Case("a host listed first on ::1 is 127.0.0.1", ["127.0.0.255", "255.255.255.255"], 0, b"127.0.0.1\r\n",
         hosts=f"::1 {HOST}\n172.1.1.100 {HOST}\n"),
    Case("a host listed first on ::ffff:10.9.9.9 is 10.9.9.9", ["10.9.9.255", "255.255.255.255"], 0,
         b"10.9.9.9\r\n", hosts=f"::ffff:10.9.9.9 {HOST}\n172.1.1.100 {HOST}\n"),
    Case("any other IPv6 line is passed over", ["172.1.1.255", "255.255.255.255"], 0, b"172.1.1.100\r\n",
         hosts=f"fd00::1 {HOST}\n172.1.1.100 {HOST}\n"),
    Check("the documented check shows the address that counts", CheckCommandAgrees),
    *[Check(f"the shell sample under {shell} on a match, a miss, a failure, no tarmiq, one that cannot run, an empty subnet; "
            "sourced from profile.d",
            lambda shell=shell: SampleProblems(shell), under_memcheck=False) for shell in ("dash", "bash")],
    # PowerShell on this machine, with the program under test: not in another system's root,
    # nor with another architecture's program.
    Check("the PowerShell sample in PowerShell on a match, a miss, a failure, no TARMIQ, an empty subnet",
          PowerShellSampleProblems, under_memcheck=False, emulated=False, in_other_root=False),
    Check("Intune's detection line finds either MSI's program from 32-bit PowerShell and reports a machine without it",
          IntuneDetectionProblems, under_memcheck=False, emulated=False, in_other_root=False),

    # Host names that cannot be resolved, and the report that says so.
    Case("a host name that does not resolve is reported", ["172.1.1.255", "255.255.255.0"], 1,
         Report("EHostLookupError", NOT_FOUND), hosts=UNRESOLVED),
    # A hosts file answers a name it lists with IPv6 addresses alone as it answers an unknown one.
    Case("an IPv6-only host name in /etc/hosts is reported unknown", ["172.1.1.255"], 1,
         Report("EHostLookupError", NOT_FOUND), hosts=f"fd00::1 {HOST}\n"),
    # Run through the DNS server's script, never under memcheck: the memcheck suite leaves them out.
    Check("a name DNS knows without an IPv4 address is reported so",
          lambda: Expect(WithDns(("no-ipv4",), ["172.1.1.255"]).result, 1,
                         Report("EHostLookupError", f'The host name "{HOST}" has no IPv4 address.')),
          under_memcheck=False),
    *DEADLINE_CASES,
    # Root is not held to a task limit; another user is. The lookup's thread cannot start then.
    Check("a task limit that keeps the lookup's thread from starting still gives the answer",
          lambda: Expect(Run(["172.1.1.255", "255.255.255.0"], user=65534, task_limit=1), 0, b"172.1.1.0\r\n"),
          emulated=False),
    Case("a missing /etc/hosts is reported", ["172.1.1.255"], 1,
         Report("EHostLookupError", f'Cannot resolve the host name "{HOST}": No such file or directory.'),
         hosts=None),
    Case("an unreadable /etc/hosts is reported", ["172.1.1.255"], 1,
         Report("EHostLookupError", f'Cannot resolve the host name "{HOST}": Permission denied.'),
         hosts_mode=0o000, user=65534),
    Case("control characters in the host name are escaped, keeping the report two lines", ["172.1.1.255"], 1,
         Report("EHostLookupError", 'Cannot resolve the host name "a\\rb\\nc\\x1b\\x7f": Unknown host.'),
         host="a\rb\nc\x1b\x7f", hosts=UNRESOLVED),
    Case("a host name of 64 control characters is shortened between escapes", ["172.1.1.255"], 1,
         Report("EHostLookupError", f'Cannot resolve the host name "{ESCAPED_X01}": Unknown host.'),
         host="\x01" * 64, hosts=UNRESOLVED),
    Case("a host name is never shortened inside a UTF-8 character", ["172.1.1.255"], 1,
         Report("EHostLookupError", f'Cannot resolve the host name "{ESCAPED_X01}": Unknown host.'),
         host="\x01" * 56 + "\u00e9" * 4, hosts=UNRESOLVED),
    *[Check(f"a host name {name} is shown as {shown}, two lines however a reader splits them",
            lambda host=host, shown=shown: HostNameShown(host, shown))
      for name, host, shown in HOST_NAMES_SHOWN],

    # The module the report names, and the place in it.
    Check("a report's code offset is the place that failed: the same each run, another elsewhere", CodeOffsets),
    Check("a program file removed while it runs reports under its own name", ReplacedWhileRunning),
    Check("so does one whose folder is then replaced by a file", lambda: ReplacedWhileRunning(True)),
    Check("so does one beside which another file takes the name the kernel shows",
          lambda: ReplacedWhileRunning(decoy=True)),
    Check("a program started through its dynamic loader reports under its own name", StartedThroughLoader),
    Check("a control character in the program's file name is escaped", lambda: ModuleNamed("tar\nmiq", "tar\\nmiq")),
    Check("a program file really named ... (deleted) keeps its name",
          lambda: ModuleNamed("tq (deleted)", "tq (deleted)")),
    Check("without /proc the module is the name the program was started by",
          lambda: ModuleNamed("netcheck", "netcheck", inside='mount -t tmpfs tmpfs /proc && exec "$@"')),
    Check("a program under a path longer than PATH_MAX is named as it was started", DeepProgram),

    # Standard output as the caller hands it over, and its faults.
    Case("usage to a file", [], 255, USAGE, stdout="file"),
    Case("echo to a file", ["172.1.1.255", "255.255.255.0"], 0, b"172.1.1.0\r\n", stdout="file"),
    Check("usage to a terminal goes a line at a time, to a pipe in blocks", TerminalLineByLine, in_other_root=False),
    Case("a query without echo never touches a closed stdout", ["172.1.1.255"], 0, stdout="closed"),
    Case("usage to a closed stdout is reported on stderr", [], 1, b"", Report("EInOutError", IoError("no standard output")),
         stdout="closed"),
    Case("usage to a full disk is reported on stderr", [], 1, b"", Report("EInOutError", IoError("disk full")),
         stdout="full"),
    Case("a lost echo is a failure, not a match", ["172.1.1.255", "255.255.255.0"], 1, b"",
         Report("EInOutError", IoError("disk full")), stdout="full"),
    Case("usage to a pipe without reader is reported on stderr", [], 1, b"",
         Report("EInOutError", IoError("the pipe's reader has gone")), stdout="broken"),
    Case("a file-size limit is a reported write error, not a signal", [], 1, USAGE[:500],
         Report("EInOutError", IoError("a file-size limit")), stdout="file", file_limit=500),
    Case("a lost usage screen ends with 1, not 255", [], 1, USAGE[:1152], Report("EInOutError", IoError("a file-size limit")),
         stdout="file", file_limit=1152),
    Case("a stream that takes nothing is a write fault, not a loop", [], 1, b"",
         Report("EInOutError", IoError("a write fault")), preload="write_stalls"),
    Check("a full non-blocking pipe is waited on, every byte once and in order, without spinning", NonBlockingPipe),
    Case("a failure that shows only at close is a failed final write", ["172.1.1.255", "255.255.255.0"], 1,
         b"172.1.1.0\r\n", Report("EInOutError", IoError("a write fault")), preload="close_fails"),
    Case("a report longer than the buffer appears whole on one stream", ["172.1.1.255"], 1,
         Report("EHostLookupError", f'Cannot resolve the host name "{LONG_HOST}": Unknown host.'), b"",
         host=LONG_HOST, hosts=UNRESOLVED, preload="second_write_fails"),
    Case("no arguments at all, not even the program's name, is the usage screen", ["172.1.1.255", "255.255.255.0"],
         255, USAGE, preload="no_arguments"),

    # Exhausted memory.
    Check("exhausted memory is reported, never a crash", OutOfMemory, under_memcheck=False, emulated=False),
    Check("exhausted memory at each allocation of a query", lambda: ExhaustedAtEveryAllocation("files"),
          under_memcheck=False),
    Check("exhausted memory at each allocation of a query, DNS after files",
          lambda: ExhaustedAtEveryAllocation("files dns"), under_memcheck=False),
]


def Problems(case):
    if isinstance(case, Check):
        return case.steps()
    return Expect(Run(list(case.arguments), case.setting), case.status, case.out, case.err)


# Set in the user namespace the suite runs itself in without root, where the one user mapped is
# root and no other user id exists.
USER_NAMESPACE = os.environ.get("TQ_USER_NAMESPACE") == "1"


def main():
    # Some rows run as another user, who must read the runs' files and enter their folders,
    # whatever umask the suite was started with; the program writes no file of its own.
    os.umask(0o022)
    CheckArguments(__doc__, ARGUMENTS and os.path.isfile(BINARY) and len(OPTIONS) <= 1
                   and set(OPTIONS) <= {"--memcheck", "--deadline-rows"})
    if os.environ.get("TARMIQ_ROWS") is not None and os.environ.get("CI") == "true":
        print(f"TARMIQ_ROWS={os.environ['TARMIQ_ROWS']!r} would leave rows out: under CI=true every row runs")
        return 1
    if os.geteuid() != 0 and not USER_NAMESPACE:
        # Without root, the suite runs as root of a user namespace of its own, if the system
        # lets users make one.
        if subprocess.run(["unshare", "--user", "--map-root-user", "true"], capture_output=True).returncode != 0:
            Skip("needs root, or user namespaces (unshare --user), for its namespaces")
        os.execvpe("unshare", ["unshare", "--user", "--map-root-user", "--", sys.executable, *sys.argv],
                   dict(os.environ, TQ_USER_NAMESPACE="1"))
    if subprocess.run(["unshare", "--uts", "--mount", "--net", "true"], capture_output=True).returncode != 0:
        Skip("unshare cannot make namespaces here")
    if MEMCHECK and shutil.which("valgrind") is None:
        Skip("valgrind is not installed")
    if EMULATOR:
        try:
            runs = subprocess.run(Program(BINARY), capture_output=True).returncode == 255
        except OSError:
            runs = False
        if not runs:
            Skip(f"{BINARY} cannot run here: {' '.join(EMULATOR)} is missing or cannot run it")
        print(f"under {EMULATOR[0]}: the address-space limits are left out, as they would hold "
              "qemu-user itself, which needs more than any of them")
    tally = Tally()
    if ROOT:
        inside = Run(["GNU_LIBC_VERSION"], program=("getconf",)).out.strip()
        here = subprocess.run(["getconf", "GNU_LIBC_VERSION"], capture_output=True).stdout.strip()
        tally.Check(f"the runs take place in {ROOT}, on {inside.decode()}",
                    [] if inside and inside != here else [f"its C library is {inside!r}, this machine's {here!r}"])
    table = DEADLINE_CASES if "--deadline-rows" in OPTIONS else CASES
    rows = re.compile(os.environ.get("TARMIQ_ROWS", ""))
    chosen = [case for case in table if rows.search(case.name)]
    if not chosen:
        tally.Check(f"rows named by TARMIQ_ROWS={rows.pattern!r}", ["there are none"])
    for case in chosen:
        if isinstance(case, Check) and MEMCHECK and not case.under_memcheck:
            print(f"left to the run without memcheck - {case.name}")
            continue
        if isinstance(case, Check) and EMULATOR and not case.emulated:
            print(f"left to the native run - {case.name}")
            continue
        if isinstance(case, Check) and ROOT and not case.in_other_root:
            print(f"left to the run in this machine's system - {case.name}")
            continue
        if USER_NAMESPACE and isinstance(case, Row) and case.setting.user is not None:
            tally.Skip(case.name, "runs as another user, which a user namespace without root does not have")
            continue
        tally.Check(case.name, Problems(case))
    if MEMCHECK:
        totals = memcheck_totals
        print(f"memcheck: {totals['runs']} runs, {totals['errors']} errors, "
              f"{totals['definitely lost']} bytes definitely lost")
        tally.Check("memcheck found nothing", [] if not totals["errors"] and not totals["definitely lost"]
                    else ["see the counts above"])
    closing = f"; TARMIQ_ROWS={rows.pattern!r} chose {len(chosen)} of {len(table)} rows" if rows.pattern else ""
    return tally.Finish(closing)


if __name__ == "__main__":
    sys.exit(main())
