# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""What the end-to-end suites share: the usage screen, typed from the program's
documentation, and the rule for skipping."""

import dataclasses
import os
import re
import shutil
import subprocess
import sys
import tempfile

USAGE_LINES = [
    " ",
    "TARMIQ.EXE : Tarmiq Query utility" + " " * 13 + ": by Kelvaric",
    " ",
    "Usage: TARMIQ [SUBNET] [SUBNET MASK]",
    " ",
    "TARMIQ.EXE compares the SUBNET value input to the local IP address",
    "and returns an ERRORLEVEL indicating whether the IP Address is ",
    "on that subnet. Additionally, the SUBNET MASK parameter may be",
    "used, this parameter causes the program to echo the IP Address",
    "using the subnet mask value",
    " ",
    "SUBNET = the target subnet for which to test.",
    "SUBNET MASK = optional parameter, the mask to  use when echoing ",
    "the IP Address, the mask must be: 255.0.0.0, 255.255.0.0, 255.255.255.0",
    "or 255.255.255.255.",
    " ",
    "ERRORLEVEL 0 indicates the subnet matches",
    "ERRORLEVEL 1 indicates the subnet does not match",
    " ",
    "Example 1: Assume the target machine has an IP Address of 172.1.1.100",
    'Issuing the following command "TARMIQ 172.1.1.255 255.255.255.0',
    "Would return an ERRORLEVEL 0 indicating a match, additionally the ",
    'program would echo the value "172.1.1.0" to the screen',
    " ",
    "Example 2: Assume the target machine has an IP Address of 172.1.1.100",
    'Issuing the following command "TARMIQ 172.4.3.255 255.255.0.0',
    "Would return an ERRORLEVEL 1 indicating that it did not match, additionally",
    'program would echo the value "172.1.0.0" to the screen',
]
USAGE = "".join(line + "\r\n" for line in USAGE_LINES).encode()


@dataclasses.dataclass(frozen=True)
class OutputFailure:
    """A failed write a user meets often: the Windows error number the program reports it by,
    and the words the README's failure table and the manual page give that number."""
    number: int
    readme: str
    manual: str


# The end-to-end suite expects these numbers where it makes each failure, and check_docs.py
# holds the documents to them: the documents' numbers are what the program prints.
OUTPUT_FAILURES = {failure.readme: failure for failure in (
    OutputFailure(112, "disk full", "the disk is full"),
    OutputFailure(232, "the pipe's reader has gone", "the reader of a pipe has gone"),
    OutputFailure(6, "no standard output", "there is no standard output"),
    OutputFailure(223, "a file-size limit", "a file-size limit"),
    OutputFailure(29, "a write fault", "a write fault"),
)}


def IoError(readme_words):
    """Gives the report's second line for the output failure the README names so."""
    return f"I/O error {OUTPUT_FAILURES[readme_words].number}."


# Stands in a report's message for a number the platform chooses (Wine's error numbers).
ANY_NUMBER = object()


def ReportPattern(module, kind, *message):
    """Gives the pattern of a whole failure report: its two lines, at any code position but
    00000000, which would be no position at all. The message is texts, matched as they are,
    and ANY_NUMBER, which matches any decimal number."""
    text = b"".join(rb"\d+" if piece is ANY_NUMBER else re.escape(piece.encode()) for piece in message)
    return re.compile(re.escape(f"Exception {kind} in module {module} at ").encode()
                      + rb"(?!00000000)[0-9A-F]{8}\.\n" + text + rb"\r\n")


def Skip(reason):
    """Ends a suite that cannot run here, in a loud SKIPPED line: exit 77 (a skip), or a failure
    under CI=true, where tools/prepare.sh must have given the machine what every suite needs."""
    print("*" * 78)
    print(f"SKIPPED: {reason}")
    print("*" * 78)
    if os.environ.get("CI") == "true":
        print("a skip is a failure under CI=true")
        sys.exit(1)
    sys.exit(77)


def CheckArguments(doc, valid):
    """Ends a script called with arguments it cannot take (valid false): prints the Usage line of
    its documentation, doc, and exits 2."""
    if not valid:
        usage = next((line for line in doc.splitlines() if line.startswith("Usage:")), "Usage: see the script")
        print(usage, file=sys.stderr)
        sys.exit(2)


class Tally:
    """Counts checks, printing "ok - NAME" or "not ok - NAME: PROBLEMS" for each, "skipped - NAME:
    REASON" for one that cannot run here, and a closing "N passed, N failed" line, with the
    skipped ones named. A skipped check is a failure under CI=true."""

    def __init__(self):
        self.passed = self.failed = 0
        self.skipped = []

    def Skip(self, name, reason):
        self.skipped.append(name)
        print(f"skipped - {name}: {reason}")

    def Check(self, name, problems):
        problems = list(problems)
        if problems:
            self.failed += 1
            print(f"not ok - {name}: " + "; ".join(problems))
        else:
            self.passed += 1
            print(f"ok - {name}")

    def Finish(self, closing=""):
        """Prints the closing line, with closing after its counts; gives the exit status, 1 when
        anything failed (or, under CI=true, was skipped)."""
        skipped = f", {len(self.skipped)} skipped: " + "; ".join(self.skipped) if self.skipped else ""
        print(f"{self.passed} passed, {self.failed} failed{skipped}{closing}")
        if self.skipped and os.environ.get("CI") == "true":
            print("a skip is a failure under CI=true")
            return 1
        return 1 if self.failed else 0


# Inside namespaces of a test's own (uts, mount): takes the host name $TQ_HOST and lays the
# test's name-service files over the system's: $TQ_HOSTS, $TQ_NSS (an nsswitch.conf) and
# $TQ_RESOLV; or, with $TQ_ETC (an empty folder), an /etc of its own holding only the loader's
# cache and $TQ_NSS, so that there is no hosts file. Exits 99 when it cannot.
BECOME_HOST = r"""
# The hostname tool refuses control characters, which the kernel takes as they are.
hostname "$TQ_HOST" 2>/dev/null ||
  "$TQ_PYTHON" -c 'import os, socket; socket.sethostname(os.environb[b"TQ_HOST"])' || exit 99
# The files go over those of the system in TQ_ROOT, this machine's when it is empty.
etc=${TQ_ROOT:-}/etc
if [ -n "$TQ_ETC" ]; then
  mount -t tmpfs tmpfs "$TQ_ETC" && cp "$etc/ld.so.cache" "$TQ_NSS" "$TQ_ETC" &&
    mount --bind "$TQ_ETC" "$etc" || exit 99
else
  mount --bind "$TQ_HOSTS" "$etc/hosts" && mount --bind "$TQ_NSS" "$etc/nsswitch.conf" || exit 99
  if [ -e "$etc/resolv.conf" ]; then mount --bind "$TQ_RESOLV" "$etc/resolv.conf" || exit 99; fi
fi
"""


def HostFiles(directory, hosts, sources="files", resolver=""):
    """Writes the name-service files a host of a test's own uses into directory (hosts, the
    /etc/hosts text; sources, nsswitch.conf's sources for hosts; resolver, the resolv.conf text);
    gives the environment that names them to BECOME_HOST."""
    environment = {"TQ_ETC": "", "TQ_PYTHON": sys.executable}
    for variable, name, text in (("TQ_HOSTS", "hosts", hosts), ("TQ_NSS", "nsswitch.conf", f"hosts: {sources}\n"),
                                 ("TQ_RESOLV", "resolv.conf", resolver)):
        environment[variable] = os.path.join(directory, name)
        with open(environment[variable], "w") as handle:
            handle.write(text)
        # What /etc holds is readable by every user, whatever the umask the test was given.
        os.chmod(environment[variable], 0o644)
    return environment


def BecomeHost(directory, host, address, *later):
    """Inside namespaces of a test's own (uts, mount, net): takes the host name host, resolved by
    a files-only name service to address, which an interface of its own carries, as Wine
    answers the host name with the interfaces' addresses; each address of later is carried by
    an interface made after it, as a VPN's or Hyper-V's adapter is added to a machine's. Writes
    its files into directory."""
    environment = dict(os.environ, TQ_HOST=host, **HostFiles(directory, f"127.0.0.1 localhost\n{address} {host}\n"))
    subprocess.run(["sh", "-c", BECOME_HOST], env=environment, check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for index, carried in enumerate((address, *later)):
        near, far = f"tq{2 * index}", f"tq{2 * index + 1}"
        for command in (["ip", "link", "add", near, "type", "veth", "peer", "name", far],
                        ["ip", "addr", "add", carried + "/24", "dev", near],
                        ["ip", "link", "set", near, "up"], ["ip", "link", "set", far, "up"]):
            subprocess.run(command, check=True)


def RerunInNamespaces(script, arguments):
    """Runs script again, with arguments then "--inside" and a scratch folder any user may read,
    in namespaces of its own (uts, mount, net), which BecomeHost then makes a host of; gives its
    exit status. Skips without root, which the namespaces need."""
    if os.geteuid() != 0:
        Skip("needs root for its namespaces")
    with tempfile.TemporaryDirectory() as directory:
        os.chmod(directory, 0o755)
        return subprocess.run(["unshare", "--uts", "--mount", "--net", "--", sys.executable,
                               os.path.abspath(script), *arguments, "--inside", directory]).returncode


SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "release"))
# No byte code beside the release's steps: release.sh refuses a tree that holds files git ignores.
sys.dont_write_bytecode = True
import manifest  # noqa: E402  (the release's facts: version, time, file names)

RELEASE = manifest.Load()


def DeadlineSeconds():
    """Gives the lookup's deadline as the program's source has it."""
    with open(os.path.join(SOURCE, "src", "address", "local_address.h")) as header:
        return int(re.search(r"kLookupDeadlineSeconds = (\d+);", header.read()).group(1))


def Ancestors():
    """This process and the processes it descends from, by number."""
    chain, pid = set(), os.getpid()
    while pid > 0 and pid not in chain:
        chain.add(pid)
        try:
            with open(f"/proc/{pid}/stat") as handle:
                pid = int(handle.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            break
    return chain


def ProcessesWith(variable, value):
    """The processes whose environment sets variable to value, this one and its ancestors aside:
    each as (PID, its command line). One that ends meanwhile, or another user's, is passed over."""
    found, mine = [], Ancestors()
    needle = f"{variable}={value}".encode()
    for name in filter(str.isdigit, os.listdir("/proc")):
        if int(name) in mine:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as handle:
                environment = handle.read().split(b"\0")
            with open(f"/proc/{name}/cmdline", "rb") as handle:
                command = handle.read().replace(b"\0", b" ").strip().decode(errors="replace")
        except OSError:
            continue
        if needle in environment:
            found.append((int(name), command))
    return found


def ReadmeUninstall(readme):
    """Gives the README's (text readme) PowerShell uninstall of any version, the block that asks
    Windows Installer for the products of the upgrade code, or None."""
    block = re.search(r"```powershell\n(\$installer = New-Object -ComObject WindowsInstaller\.Installer\n.*?)```",
                      readme, re.DOTALL)
    return block.group(1) if block else None


def ReleaseEpoch():
    """Gives the release's time, in seconds since 1970, as the manifest has it: the time the
    packages are dated by and a build signs at when it has no time-stamp service."""
    return RELEASE["released"]


def ProfileLine():
    """Gives the line docs/samples.md gives for /etc/profile.d, which runs the shell sample at
    every login, or None."""
    with open(os.path.join(SOURCE, "docs", "samples.md")) as handle:
        found = re.search(r"^echo '.*' >/etc/profile\.d/\S+$", handle.read(), re.MULTILINE)
    return found.group(0) if found else None


def ReleaseFile(**wanted):
    """Gives the name of the one file of the release whose manifest fields have the values given."""
    (file,) = manifest.Files(RELEASE, **wanted)
    return file["name"]


def WindowsPath(path):
    """Gives the path by which Wine's programs reach a file of this machine."""
    return "Z:" + path.replace("/", "\\")


def StartWine(directory, keep_server=False):
    """Makes a fresh Wine prefix in directory; gives the wine64 loader and the environment that
    runs programs in that prefix. A Wine command whose output is captured ends only when the
    wineserver it started, which holds those pipes, exits, seconds after the command. With
    keep_server, one persistent server and the prefix's services are started first with their
    output detached, so that every later command ends with its own work; StopWine ends them."""
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    environment = dict(os.environ, WINEPREFIX=os.path.join(directory, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    detached = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if keep_server:
        subprocess.run([WineServer(wine), "-p"], env=environment, timeout=60, **detached)
        subprocess.run([wine, "wineboot", "-i"], env=environment, timeout=300, **detached)
    else:
        subprocess.run([wine, "wineboot", "-i"], env=environment, capture_output=True, timeout=300)
    return wine, environment


# What Wine prints on standard error when its client lost or could not reach its server, or its
# loader could not start a program: a start that did not happen, never the program's answer.
WINE_TROUBLE = re.compile(rb"wine client error:|^wine: (could not|failed|cannot)|^err:(server|process):", re.MULTILINE)
# cmd's status for a command it could not find, which Wine's cmd has been seen to give under load
# for a program that is there; the launcher's (tests/launcher_win32.cpp) for one it could not
# start. The program itself ends with 0, 1 or 255 only.
CMD_NOT_FOUND, LAUNCHER_FAILED = 9009, 250


def NotStarted(status, err=b"", launched=False):
    """Gives why a row's program did not start, when its status (and its standard error err,
    when the row keeps it; launched: it ran through the launcher) shows Wine did not start it;
    else None."""
    if status == CMD_NOT_FOUND:
        return f"Wine's cmd did not find the program ({CMD_NOT_FOUND})"
    if launched and status == LAUNCHER_FAILED:
        return f"the launcher could not start the program ({LAUNCHER_FAILED})"
    trouble = WINE_TROUBLE.search(err or b"")
    if trouble:
        line = (err[trouble.start():].split(b"\n") + [b""])[0]
        return f"Wine said {line.decode(errors='replace').strip()!r}"
    return None


class Reruns:
    """The rows run once more because Wine did not start their program: each at most once, in
    scratch files of its own; more than LIMIT in one run fails it, as Wine is then not the
    suite's to trust. Summary() goes into the suite's closing line, passed or not."""
    LIMIT = 3

    def __init__(self):
        self.rows = []

    def Add(self, route, name, why):
        self.rows.append(f"{route} {name!r} ({why})")
        print(f"note: {route} {name!r}: {why}; run once more")

    def Summary(self):
        return f"; {len(self.rows)} rows run once more as Wine did not start them" + \
            (": " + "; ".join(self.rows) if self.rows else "")

    def Problems(self):
        if len(self.rows) > self.LIMIT:
            yield f"{len(self.rows)} rows Wine did not start, more than {self.LIMIT}"


def WineServer(wine):
    """Gives the wineserver beside the wine loader wine."""
    beside = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
    return beside if os.path.exists(beside) else "wineserver"


def StopWine(wine, environment):
    """Ends the prefix's wineserver, and with it every Wine process of the prefix."""
    subprocess.run([WineServer(wine), "-k"], env=environment, timeout=60, capture_output=True)


def CheckWine(thirty_two_bit):
    """Ends a Windows suite that cannot run here (a skip, a failure under CI=true): without
    wine64, or for 32-bit code without Wine's i386 loader."""
    if not (shutil.which("wine64") or os.path.exists("/usr/lib/wine/wine64")):
        Skip("wine64 is not installed")
    if thirty_two_bit:
        try:
            starts = subprocess.run(["/usr/lib/wine/wine", "--version"], capture_output=True).returncode == 0
        except OSError:
            starts = False
        if not starts:
            Skip("32-bit Windows code cannot run here: Wine's i386 loader does not start "
                       "(no wine32:i386, or a kernel without 32-bit support and no qemu-user "
                       "through binfmt_misc; tools/setup_wine32.sh sets that up as root)")


def FilesHolding(folders, secrets, scratch):
    """Gives every file in folders, by its path from scratch, that holds one of the byte strings
    secrets: a key's or a password's trace where none may be."""
    found = set()
    for folder in folders:
        for directory, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(directory, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    data = open(path, "rb").read()
                    found.update(os.path.relpath(path, scratch) for secret in secrets if secret in data)
    return sorted(found)
