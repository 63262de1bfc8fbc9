#!/usr/bin/env python3
"""Checks the packages: the Debian package's files, dependencies, lintian's verdict and a
working install into a scratch root; each Windows zip's executable (its machine the one the
zip's name gives, and every static check of the build tree's program, on the packed file), and
a README and licence with CR LF line ends; and the SHA256SUMS beside them.
Usage: check_packages.py PACKAGE_DIRECTORY"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from check_pe import Problems as ExecutableProblems
from harness import Tally

DEB_FILES = {"./usr/bin/tarmiq", "./usr/share/man/man1/tarmiq.1.gz", "./usr/share/doc/tarmiq/copyright",
             "./usr/share/doc/tarmiq/changelog.gz"}
PROGRAM_MAXIMUM_SIZE = 32 * 1024  # the stripped program
# The maintainer is a placeholder until the product has an owner; lintian rightly says so.
PLACEHOLDER_TAGS = {"bogus-mail-host", "bogus-mail-host-in-debian-changelog"}


def LintianProblems(deb):
    if shutil.which("lintian") is None:
        yield "lintian is not installed"
        return
    maintainer = subprocess.run(["dpkg-deb", "-f", deb, "Maintainer"], capture_output=True,
                                text=True).stdout.strip()
    allowed = PLACEHOLDER_TAGS if maintainer.endswith("@invalid>") else set()
    lintian = subprocess.run(["lintian", "--pedantic", deb], capture_output=True, text=True)
    for line in lintian.stdout.splitlines():
        match = re.match(r"([EW]): \S+: (\S+)", line)
        if match and match.group(2) not in allowed:
            yield f"lintian: {line}"


def DebProblems(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
    if files != DEB_FILES:
        yield f"package files {sorted(files)}"
    yield from LintianProblems(deb)
    description = subprocess.run(["dpkg-deb", "-f", deb, "Description"], capture_output=True,
                                 text=True).stdout.splitlines()
    if len(description) < 3 or description[1].strip() == description[0].strip():
        yield f"Description: {description!r}"
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout
    if not depends.startswith("libc6 (>="):
        yield f"Depends: {depends.strip()!r}"
    with tempfile.TemporaryDirectory() as root:
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
        # The scratch root has no libc6 of its own to satisfy Depends; the host's serves.
        install = subprocess.run(["dpkg", f"--root={root}", "--force-depends", "--force-not-root",
                                  "--force-script-chrootless", "-i", deb], capture_output=True, text=True)
        if install.returncode != 0:
            yield f"dpkg -i failed: {install.stderr.strip()}"
            return
        program = os.path.join(root, "usr/bin/tarmiq")
        if os.path.getsize(program) > PROGRAM_MAXIMUM_SIZE:
            yield f"usr/bin/tarmiq is {os.path.getsize(program)} bytes, over {PROGRAM_MAXIMUM_SIZE}"
        run = subprocess.run([program], capture_output=True)
        if run.returncode != 255 or not run.stdout.startswith(b" \r\nTARMIQ.EXE : Tarmiq Query utility"):
            yield f"installed tarmiq gave {run.returncode} {run.stdout[:40]!r}"
        manual = gzip.decompress(open(os.path.join(root, "usr/share/man/man1/tarmiq.1.gz"), "rb").read())
        groff = subprocess.run(["groff", "-man", "-ww", "-z"], input=manual, capture_output=True)
        if groff.returncode != 0 or groff.stderr:
            yield f"installed manual page: {groff.stderr.decode().strip()}"


# The zips by the name's last part, and the machine of the executable each must hold.
ZIPS = {"win32": "i386", "win64": "amd64"}


def ZipProblems(path, architecture):
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as folder:
        names = {os.path.basename(name) for name in archive.namelist()}
        if names != {"TARMIQ.EXE", "README.TXT", "LICENSE.TXT"}:
            yield f"zip holds {sorted(names)}"
            return
        archive.extractall(folder)
        (exe,) = glob.glob(os.path.join(folder, "*", "TARMIQ.EXE"))
        yield from ExecutableProblems(exe, architecture)
        for name in ("README.TXT", "LICENSE.TXT"):
            (path,) = glob.glob(os.path.join(folder, "*", name))
            text = open(path, "rb").read()
            if text.count(b"\n") == 0 or text.count(b"\n") != text.count(b"\r\n"):
                yield f"{name} does not end its lines with CR LF"
        licence = open(glob.glob(os.path.join(folder, "*", "LICENSE.TXT"))[0], "rb").read()
        if not licence.startswith(b"MIT License\r\n"):
            yield "LICENSE.TXT is not the MIT licence"


def ChecksumProblems(directory):
    sums = os.path.join(directory, "SHA256SUMS")
    if not os.path.exists(sums):
        yield "no SHA256SUMS"
        return
    listed = {line.split("  ", 1)[1] for line in open(sums).read().splitlines()}
    packages = {os.path.basename(path) for pattern in ("*.deb", "*.zip")
                for path in glob.glob(os.path.join(directory, pattern))}
    if listed != packages:
        yield f"SHA256SUMS lists {sorted(listed)}, the folder holds {sorted(packages)}"
    check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=directory, capture_output=True, text=True)
    if check.returncode != 0:
        yield f"sha256sum -c: {check.stdout.strip()}"


def main():
    directory = sys.argv[1]
    checks = [("Debian package", DebProblems, "*.deb")]
    checks += [(f"Windows zip {suffix}", lambda path, a=architecture: ZipProblems(path, a), f"*-{suffix}.zip")
               for suffix, architecture in ZIPS.items()]
    tally = Tally()
    for name, check, pattern in checks:
        found = glob.glob(os.path.join(directory, pattern))
        tally.Check(name, check(found[0]) if len(found) == 1 else [f"{len(found)} files match {pattern}"])
    zips = {os.path.basename(path) for path in glob.glob(os.path.join(directory, "*.zip"))}
    tally.Check("no other zip", [f"zips {sorted(zips)}"] if len(zips) != len(ZIPS) else [])
    tally.Check("SHA256SUMS", ChecksumProblems(directory))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
