#!/usr/bin/env python3
"""End-to-end cases for the POSIX tarmiq: each run gets namespaces of its own (unshare, as
root) with its own host name, /etc/hosts and a files-only name service, so the real resolver
answers and nothing leaves the machine."""

import os
import pty
import re
import subprocess
import sys
import tempfile
import tty

from harness import USAGE, Skip

BINARY = os.path.abspath(sys.argv[1])
HOST = "tarmiq-host"
HOSTS = f"127.0.0.1 localhost\n172.1.1.100 {HOST}\n"

# Inside the namespaces: set the host name, lay the test's files over the system's, then run
# the program with standard output as the case wants it.
INSIDE = r"""
hostname "$1" && mount --bind "$2" /etc/hosts && mount --bind "$3" /etc/nsswitch.conf || exit 99
if [ -e /etc/resolv.conf ]; then mount --bind "$4" /etc/resolv.conf || exit 99; fi
mode=$5; shift 5
case $mode in
  closed) exec "$@" >&- ;;
  full) exec "$@" >/dev/full ;;
  *) exec "$@" ;;
esac
"""


class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err


def Run(arguments, hosts=HOSTS, host=HOST, stdout="pipe"):
    """Runs the program on arguments in fresh namespaces; stdout is pipe, file, closed, full,
    broken (a pipe whose reader has gone) or terminal."""
    with tempfile.TemporaryDirectory() as directory:
        files = []
        for name, text in (("hosts", hosts), ("nsswitch.conf", "hosts: files\n"), ("resolv.conf", "")):
            path = os.path.join(directory, name)
            with open(path, "w") as handle:
                handle.write(text)
            files.append(path)
        mode = stdout if stdout in ("closed", "full") else "plain"
        command = ["unshare", "--uts", "--mount", "--net", "--", "sh", "-c", INSIDE, "sh",
                   host, *files, mode, BINARY, *arguments]
        reader = None
        if stdout == "file":
            target = open(os.path.join(directory, "out"), "w+b")
        elif stdout == "broken":
            reader, target = os.pipe()
            os.close(reader)
            reader = None
        elif stdout == "terminal":
            reader, target = pty.openpty()
            tty.setraw(target)  # no CR insertion: the bytes arrive as written
        elif stdout == "pipe":
            target = subprocess.PIPE
        else:
            target = subprocess.DEVNULL
        process = subprocess.run(command, stdout=target, stderr=subprocess.PIPE, timeout=20)
        out = process.stdout or b""
        if stdout == "file":
            target.seek(0)
            out = target.read()
            target.close()
        elif stdout in ("broken", "terminal"):
            os.close(target)
            if reader is not None:
                out = b""
                while True:
                    try:
                        chunk = os.read(reader, 4096)
                    except OSError:
                        break
                    if not chunk:
                        break
                    out += chunk
                os.close(reader)
        if process.returncode == 99:
            raise RuntimeError("could not set up the namespaces: " + process.stderr.decode())
        return Result(process.returncode, out, process.stderr)


def Report(kind, message):
    return re.compile(
        re.escape(f"Exception {kind} in module {os.path.basename(BINARY)} at ").encode()
        + rb"[0-9A-F]{8}\.\n" + re.escape(message.encode()) + rb"\r\n")


def Expect(result, status, out=b"", err=b""):
    problems = []
    if result.status != status:
        problems.append(f"status {result.status}, expected {status}")
    for name, got, want in (("stdout", result.out, out), ("stderr", result.err, err)):
        matches = want.fullmatch(got) if isinstance(want, re.Pattern) else got == want
        if not matches:
            problems.append(f"{name} {got!r}, expected {want!r}")
    return problems


CASES = [
    ("usage screen", lambda: Expect(Run([]), 255, USAGE)),
    ("usage screen for a lone empty quoted pair", lambda: Expect(Run(['""']), 255, USAGE)),
    ("example 1 matches and echoes",
     lambda: Expect(Run(["172.1.1.255", "255.255.255.0"]), 0, b"172.1.1.0\r\n")),
    ("example 2 echoes and does not match",
     lambda: Expect(Run(["172.4.3.255", "255.255.0.0"]), 1, b"172.1.0.0\r\n")),
    ("a third argument changes nothing",
     lambda: Expect(Run(["172.1.1.255", "255.0.0.0", "x"]), 0, b"172.0.0.0\r\n")),
    ("quotes inside an argument are dropped", lambda: Expect(Run(['172."1".1.255']), 0)),
    ("an empty quoted pair is no argument", lambda: Expect(Run(['""', "255.255.0.0"]), 1)),
    ("an unknown mask echoes nothing", lambda: Expect(Run(["172.1.1.255", "255.255.255.128"]), 0)),
    ("the first address in file order counts",
     lambda: Expect(Run(["10.9.9.255", "255.255.255.255"], hosts=f"10.9.9.9 {HOST}\n172.1.1.100 {HOST}\n"),
                    0, b"10.9.9.9\r\n")),
    ("a later address never takes part",
     lambda: Expect(Run(["172.1.1.255"], hosts=f"10.9.9.9 {HOST}\n172.1.1.100 {HOST}\n"), 1)),
    ("127.0.1.1 listed second is not moved ahead",
     lambda: Expect(Run(["172.1.1.255", "255.255.255.255"], hosts=f"172.1.1.100 {HOST}\n127.0.1.1 {HOST}\n"),
                    0, b"172.1.1.100\r\n")),
    ("a host name that does not resolve is reported",
     lambda: Expect(Run(["172.1.1.255", "255.255.255.0"], hosts="127.0.0.1 localhost\n"), 1,
                    Report("EHostLookupError", f'Cannot resolve the host name "{HOST}" (error 1).'))),
    ("usage to a file", lambda: Expect(Run([], stdout="file"), 255, USAGE)),
    ("echo to a file", lambda: Expect(Run(["172.1.1.255", "255.255.255.0"], stdout="file"), 0, b"172.1.1.0\r\n")),
    ("usage to a terminal", lambda: Expect(Run([], stdout="terminal"), 255, USAGE)),
    ("a query without echo never touches a closed stdout", lambda: Expect(Run(["172.1.1.255"], stdout="closed"), 0)),
    ("usage to a closed stdout is reported on stderr",
     lambda: Expect(Run([], stdout="closed"), 1, b"", Report("EInOutError", "I/O error 6."))),
    ("usage to a full disk is reported on stderr",
     lambda: Expect(Run([], stdout="full"), 1, b"", Report("EInOutError", "I/O error 112."))),
    ("a lost echo is a failure, not a match",
     lambda: Expect(Run(["172.1.1.255", "255.255.255.0"], stdout="full"), 1, b"",
                    Report("EInOutError", "I/O error 112."))),
    ("usage to a pipe without reader is reported on stderr",
     lambda: Expect(Run([], stdout="broken"), 1, b"", Report("EInOutError", "I/O error 232."))),
]


def main():
    if os.geteuid() != 0:
        Skip("needs root for its namespaces")
    if subprocess.run(["unshare", "--uts", "--mount", "--net", "true"], capture_output=True).returncode != 0:
        Skip("unshare cannot make namespaces here")
    passed = failed = 0
    for name, case in CASES:
        problems = case()
        if problems:
            failed += 1
            print(f"not ok - {name}: " + "; ".join(problems))
        else:
            passed += 1
            print(f"ok - {name}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
