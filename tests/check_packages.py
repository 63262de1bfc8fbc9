#!/usr/bin/env python3
"""Checks the packages: the Debian package's files, dependencies and a working install into a
scratch root; the Windows zip's executable, its version block, and a README with CR LF line
ends. Usage: check_packages.py PACKAGE_DIRECTORY"""

import glob
import gzip
import os
import subprocess
import sys
import tempfile
import zipfile

from check_pe import Problems as ExecutableProblems
from harness import Tally

DEB_FILES = {"./usr/bin/tarmiq", "./usr/share/man/man1/tarmiq.1.gz", "./usr/share/doc/tarmiq/copyright"}


def DebProblems(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
    if files != DEB_FILES:
        yield f"package files {sorted(files)}"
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
        run = subprocess.run([program], capture_output=True)
        if run.returncode != 255 or not run.stdout.startswith(b" \r\nTARMIQ.EXE : Tarmiq Query utility"):
            yield f"installed tarmiq gave {run.returncode} {run.stdout[:40]!r}"
        manual = gzip.decompress(open(os.path.join(root, "usr/share/man/man1/tarmiq.1.gz"), "rb").read())
        groff = subprocess.run(["groff", "-man", "-ww", "-z"], input=manual, capture_output=True)
        if groff.returncode != 0 or groff.stderr:
            yield f"installed manual page: {groff.stderr.decode().strip()}"


def ZipProblems(path):
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as folder:
        names = {os.path.basename(name) for name in archive.namelist()}
        if names != {"TARMIQ.EXE", "README.TXT"}:
            yield f"zip holds {sorted(names)}"
            return
        archive.extractall(folder)
        (exe,) = glob.glob(os.path.join(folder, "*", "TARMIQ.EXE"))
        yield from ExecutableProblems(exe, "i386")
        (readme,) = glob.glob(os.path.join(folder, "*", "README.TXT"))
        text = open(readme, "rb").read()
        if text.count(b"\n") == 0 or text.count(b"\n") != text.count(b"\r\n"):
            yield "README.TXT does not end its lines with CR LF"


def main():
    directory = sys.argv[1]
    checks = [("Debian package", DebProblems, "*.deb"), ("Windows zip", ZipProblems, "*.zip")]
    tally = Tally()
    for name, check, pattern in checks:
        found = glob.glob(os.path.join(directory, pattern))
        tally.Check(name, check(found[0]) if len(found) == 1 else [f"{len(found)} files match {pattern}"])
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
