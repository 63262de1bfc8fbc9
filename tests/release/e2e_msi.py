#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""End-to-end run of a Windows Installer package of TARMIQ under Wine, in a fresh prefix, in
namespaces whose interface has the address 172.1.1.100: a silent install puts the files in the
right Program Files folder and appends it to the system PATH, where a new cmd finds TARMIQ by
name; a package of a higher version, made from the same files by release/make_msi.py, replaces it
and leaves one product; the older one is then refused; the README's uninstall, which asks
Windows Installer for the products of the upgrade code (the same calls from JScript, as Wine
runs no PowerShell), removes it and leaves no file, no folder and the PATH as it was. Programs
and Features shows where it is installed, and an install with ADDTOPATH=0 leaves the PATH
alone. Given the other architecture's package too, each installed over the other replaces it:
one product, one PATH entry. The 32-bit package's program runs in Wine's i386 half.

Usage: e2e_msi.py TARMIQ-VERSION-win32.msi|TARMIQ-VERSION-win64.msi [OTHER-ARCHITECTURE.msi]"""

import glob
import os
import re
import subprocess
import sys
import time

# The harness and the program's checks are in the folder above.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import (RELEASE, SOURCE, WINE_TROUBLE, BecomeHost, CheckArguments, CheckWine, ReadmeUninstall, RerunInNamespaces, Reruns,
                     StartWine, StopWine, Tally, WindowsPath)

# The packages, and the scratch folder when run inside the namespaces (--inside FOLDER).
ARGUMENTS = sys.argv[1:-2] if sys.argv[-2:-1] == ["--inside"] else sys.argv[1:]
MSI, OTHER = ([os.path.abspath(path) for path in ARGUMENTS] + ["", ""])[:2]
HOST, ADDRESS = "tarmiq-host", "172.1.1.100"
# Above the release's in the numbers Windows Installer compares (the first three).
NEWER_VERSION = ".".join(str(int(part) + (index == 2)) for index, part in enumerate(RELEASE["version"].split(".")))
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
# Programs and Features lists a 32-bit package in the registry's 32-bit view, a 64-bit one in
# the 64-bit view.
UNINSTALL_KEYS = {"x64": r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                  "x86": r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"}


def Architecture(msi):
    return "x64" if msi.endswith("-win64.msi") else "x86"


def ProductVersion(msi):
    table = subprocess.run(["msiinfo", "export", msi, "Property"], check=True, capture_output=True, text=True).stdout
    return re.search(r"^ProductVersion\t(\S+)", table, re.MULTILINE).group(1)


def Folder(msi):
    """Gives the folder a package installs into, as Windows writes it."""
    return f"C:\\{'Program Files' if Architecture(msi) == 'x64' else 'Program Files (x86)'}\\tarmiq\\"


ARCHITECTURE, FOLDER = Architecture(MSI), Folder(MSI)


class Machine:
    """A fresh Wine prefix in namespaces of their own: runs Windows commands and reads what the
    packages left."""

    def __init__(self, directory):
        BecomeHost(directory, HOST, ADDRESS)
        self.directory = directory
        # Installs, registry queries and batch runs need no server of their own: one is kept up.
        self.wine, self.environment = StartWine(directory, keep_server=True)
        self.reruns = Reruns()

    def InstalledFolder(self, msi=MSI):
        """Gives where msi's files land, on this machine."""
        return os.path.join(self.environment["WINEPREFIX"], "drive_c", *Folder(msi)[3:].split("\\"))

    def Run(self, *command):
        """Runs a Windows command; after msiexec, waits for the prefix to settle."""
        result = subprocess.run([self.wine, *command], env=self.environment, capture_output=True, timeout=300)
        if command[0] == "msiexec":
            self.Settle()
        return result

    def Processes(self):
        """Gives the command lines of the prefix's processes, the kept server's among them."""
        found = []
        marker = f"WINEPREFIX={self.environment['WINEPREFIX']}".encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if marker in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                    found.append(open(f"/proc/{pid}/cmdline", "rb").read())
            except OSError:
                pass
        return sorted(found)

    def Settle(self):
        """Waits, 30 s at most, until the prefix's processes have stayed the same for half a
        second: an install may end Wine's session (its services stop) after msiexec has
        returned, and a registry query in the ending session finds nothing. The kept server
        does not wait for that as a fresh one's exit did."""
        deadline, seen, still = time.monotonic() + 30, None, 0
        while time.monotonic() < deadline and still < 3:
            now = self.Processes()
            still = still + 1 if now == seen else 0
            seen = now
            time.sleep(0.2)

    def SystemPath(self):
        output = self.Run("reg", "query", ENVIRONMENT_KEY, "/v", "PATH").stdout.decode(errors="replace")
        match = re.search(r"PATH\s+REG_\w+\s+(.*)", output)
        return match.group(1).strip() if match else None

    def PathEntries(self):
        return [entry for entry in (self.SystemPath() or "").split(";") if entry]

    def Entries(self):
        """Gives every TARMIQ entry in Programs and Features, in either view: its view, its
        version and its location."""
        entries = []
        for view, key in UNINSTALL_KEYS.items():
            output = self.Run("reg", "query", key, "/s").stdout.decode(errors="replace")
            for entry in output.split("\r\n\r\n"):
                if re.search(r"DisplayName\s+REG_SZ\s+TARMIQ\s*$", entry, re.MULTILINE):
                    fields = dict(re.findall(r"^\s+(DisplayVersion|InstallLocation)\s+REG_\w+\s+(.*?)\s*$", entry,
                                             re.MULTILINE))
                    entries.append((view, fields.get("DisplayVersion", "?"), fields.get("InstallLocation")))
        return entries

    def Products(self):
        """Gives the versions of every TARMIQ product in Programs and Features."""
        return [version for _, version, _ in self.Entries()]

    def InstalledVersion(self):
        """Runs docs/windows.md's batch lines that print the installed version; gives their output,
        or None when Wine did not start them."""
        block = re.search(r"```bat\n(.*?)```", InstalledVersionSection(), re.DOTALL)
        batch = os.path.join(self.directory, "version.bat")
        with open(batch, "wb") as handle:
            handle.write(("@ECHO OFF\r\n" + (block.group(1) if block else "EXIT /B 1\n")).replace("\n", "\r\n").encode())
        run = self.Run("cmd", "/c", WindowsPath(batch))
        # Its status is find's, 1 when nothing is installed: only a start Wine failed counts.
        return run.stdout.decode(errors="replace") if block and not WINE_TROUBLE.search(run.stderr) else None

    def InstalledVersionByInstaller(self):
        """Asks Windows Installer for the version of each product of the upgrade code that
        docs/windows.md's PowerShell lines name, with their calls (RelatedProducts, then
        ProductInfo's VersionString) from JScript, as PowerShell does not run under Wine; gives
        what it printed, or None."""
        code = re.search(r"RelatedProducts\('(\{[0-9A-F-]{36}\})'\) \| ForEach-Object "
                         r"\{ \$installer\.ProductInfo\(\$_, 'VersionString'\) \}", InstalledVersionSection())
        script = os.path.join(self.directory, "version.js")
        with open(script, "w") as handle:
            handle.write(VERSION_SCRIPT)
        run = self.Run("cscript", "//nologo", WindowsPath(script), code.group(1) if code else "")
        return run.stdout.decode(errors="replace") if code and run.returncode == 0 else None

    def Query(self, command="TARMIQ"):
        """Runs TARMIQ by name (or command) from a new cmd; gives its status and standard output."""
        out, status = os.path.join(self.directory, "out.txt"), os.path.join(self.directory, "status.txt")
        for stale in (out, status):  # an earlier query's answer must not stand for this one's
            if os.path.exists(stale):
                os.remove(stale)
        batch = os.path.join(self.directory, "query.bat")
        with open(batch, "wb") as handle:
            handle.write((f"@{command} 172.1.1.255 255.255.255.0 > {WindowsPath(out)}\r\n"
                          f"@ECHO status=%ERRORLEVEL% > {WindowsPath(status)}\r\n").encode())
        for attempt in range(2):
            run = self.Run("cmd", "/c", WindowsPath(batch))
            # cmd did not run the batch file at all, which Wine has been seen to do once in a
            # while right after an install, or Wine's client failed: counted, and run once more
            # (harness.Reruns). The status the batch wrote is the program's, or cmd's 9009 when
            # there is no TARMIQ to find, which some checks want.
            trouble = WINE_TROUBLE.search(run.stderr)
            if os.path.exists(status) and not trouble:
                match = re.search(rb"status=(\d+)", open(status, "rb").read())
                return int(match.group(1)) if match else None, open(out, "rb").read()
            if attempt == 0:
                self.reruns.Add("query", command, f"Wine's cmd did not run the batch (status {run.returncode}, "
                                f"{run.stderr[-300:].decode(errors='replace')!r})")
            for stale in (out, status):
                if os.path.exists(stale):
                    os.remove(stale)
        return None, b""


def InstalledVersionSection():
    """Gives docs/windows.md from its section on the installed version on."""
    with open(os.path.join(SOURCE, "docs", "windows.md")) as handle:
        text = handle.read()
    return text[text.find("## The installed version"):]


def Packages(directory):
    """Gives the package's own program, and a package of a higher version made from its files."""
    extracted = os.path.join(directory, "extracted")
    subprocess.run(["msiextract", "-C", extracted, MSI], check=True, capture_output=True)
    (program,) = glob.glob(os.path.join(extracted, "**", "TARMIQ.EXE"), recursive=True)
    newer = os.path.join(directory, "newer.msi")
    subprocess.run([sys.executable, os.path.join(SOURCE, "release", "make_msi.py"), "--architecture", ARCHITECTURE,
                    "--version", NEWER_VERSION, "--files", os.path.dirname(program),
                    "--icon", os.path.join(SOURCE, "res", "tarmiq.ico"), "--epoch", "0", "--output", newer],
                   check=True)
    return program, newer


def CheckInstall(tally, machine, program, before):
    install = machine.Run("msiexec", "/i", WindowsPath(MSI), "/qn")
    tally.Check("a silent install succeeds", [] if install.returncode == 0 else [f"status {install.returncode}"])
    folder = machine.InstalledFolder()
    files = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
    same = files and open(os.path.join(folder, "TARMIQ.EXE"), "rb").read() == open(program, "rb").read()
    tally.Check(f"the files are in {FOLDER}", [] if files == ["LICENSE.TXT", "README.TXT", "TARMIQ.EXE"] and same
                else [f"found {files}, the program {'the same' if same else 'not the packaged one'}"])
    after = machine.SystemPath()
    tally.Check("the system PATH ends with the folder, appended", [] if after == f"{before};{FOLDER}"
                else [f"PATH was {before!r}, is {after!r}"])
    answer = machine.Query()
    tally.Check("a new cmd runs TARMIQ by name", [] if answer == (0, b"172.1.1.0\r\n") else [f"got {answer}"])
    entries = machine.Entries()
    tally.Check("Programs and Features shows the folder", [] if [location for _, _, location in entries] == [FOLDER]
                else [f"entries {entries}"])
    version = machine.InstalledVersion()
    tally.Check("docs/windows.md's batch lines print the installed version",
                [] if version == f"{RELEASE['version']}\r\n" else [f"printed {version!r}"])
    version = machine.InstalledVersionByInstaller()
    tally.Check("and its PowerShell lines' Windows Installer calls",
                [] if version == f"{RELEASE['version']}\r\n" else [f"printed {version!r}"])


def CheckUpgrade(tally, machine, newer):
    # Wine's Windows Installer leaves an empty entry where it took the older folder away (";;"),
    # which its cmd then follows to no program of ours: the upgraded program is run by its path.
    upgrade = machine.Run("msiexec", "/i", WindowsPath(newer), "/qn")
    answer = machine.Query(f'"{FOLDER}TARMIQ.EXE"')
    products = machine.Products()
    tally.Check("a higher version replaces it: one product, its program, the folder once on PATH",
                [] if upgrade.returncode == 0 and products == [NEWER_VERSION]
                and machine.PathEntries().count(FOLDER) == 1 and answer == (0, b"172.1.1.0\r\n")
                else [f"status {upgrade.returncode}, products {products}, PATH {machine.SystemPath()!r}, "
                      f"the program gave {answer}"])
    version = machine.InstalledVersion()
    tally.Check("and the batch lines print the newer version", [] if version == f"{NEWER_VERSION}\r\n"
                else [f"printed {version!r}"])
    downgrade = machine.Run("msiexec", "/i", WindowsPath(MSI), "/qn")
    products = machine.Products()
    tally.Check("the older version over it is refused", [] if downgrade.returncode != 0 and products == [NEWER_VERSION]
                else [f"status {downgrade.returncode}, products {products}"])


# docs/windows.md's PowerShell lines for the installed version, in JScript: each product of the
# upgrade code (the first argument), its VersionString.
VERSION_SCRIPT = r"""
var installer = new ActiveXObject("WindowsInstaller.Installer");
for (var products = new Enumerator(installer.RelatedProducts(WScript.Arguments(0))); !products.atEnd();
     products.moveNext()) {
  WScript.Echo(installer.ProductInfo(products.item(), "VersionString"));
}
"""

# The README's uninstall, which PowerShell runs on Windows, in the JScript that Wine's cscript
# runs (Wine runs no PowerShell), with the same Windows Installer calls and the README's own
# msiexec arguments and accepted statuses: each product of the upgrade code (the first
# argument) removed by msiexec with the second argument, its "$product" the product's code;
# exits with the first status that is not one of the third argument's (comma-separated).
UNINSTALL_SCRIPT = r"""
var installer = new ActiveXObject("WindowsInstaller.Installer");
var shell = new ActiveXObject("WScript.Shell");
var accepted = "," + WScript.Arguments(2) + ",";
for (var products = new Enumerator(installer.RelatedProducts(WScript.Arguments(0))); !products.atEnd();
     products.moveNext()) {
  var status = shell.Run("msiexec.exe " + WScript.Arguments(1).replace("$product", products.item()), 0, true);
  if (accepted.indexOf("," + status + ",") < 0) WScript.Quit(status);
}
"""


def ReadmeUninstallParts():
    """Gives the README's PowerShell uninstall's upgrade code, msiexec's arguments and the
    statuses it accepts (comma-separated), each None when the block lacks it."""
    block = ReadmeUninstall(open(os.path.join(SOURCE, "README.md")).read()) or ""
    code = re.search(r"\.RelatedProducts\('(\{[0-9A-F-]{36}\})'\)", block)
    arguments = re.search(r'Start-Process msiexec\.exe -ArgumentList "([^"]*)"', block)
    accepted = re.search(r"-notin ([0-9]+(?:, [0-9]+)*)\)", block)
    return (code and code.group(1), arguments and arguments.group(1),
            accepted and accepted.group(1).replace(" ", ""))


def CheckUninstall(tally, machine, before):
    """The README's uninstall, which names no version, removes the newer version."""
    code, arguments, accepted = ReadmeUninstallParts()
    script = os.path.join(machine.directory, "uninstall.js")
    with open(script, "w") as handle:
        handle.write(UNINSTALL_SCRIPT)
    uninstall = machine.Run("cscript", "//nologo", WindowsPath(script), code or "", arguments or "", accepted or "")
    left = machine.SystemPath()
    problems = [] if uninstall.returncode == 0 and code and arguments and accepted \
        else [f"status {uninstall.returncode}, the code {code}, arguments {arguments!r}, accepted {accepted}"]
    if os.path.exists(machine.InstalledFolder()):
        problems.append(f"{machine.InstalledFolder()} is still there: {os.listdir(machine.InstalledFolder())}")
    if machine.Products():
        problems.append(f"products {machine.Products()} are still installed")
    # Wine's Windows Installer takes the entry away but leaves its separator (";;" after an
    # upgrade, a trailing ";"); Windows removes both. The entries must be as they were.
    if machine.PathEntries() != [entry for entry in before.split(";") if entry]:
        problems.append(f"PATH was {before!r}, is {left!r}")
    elif left != before:
        print(f"note: Wine left the PATH as {left!r}, empty entries where the folder was")
    tally.Check("the README's uninstall of any version leaves no file, no folder, no product and the PATH's entries",
                problems)
    version = machine.InstalledVersion()
    tally.Check("and the batch lines print nothing", [] if version == "" else [f"printed {version!r}"])


def CheckWithoutPath(tally, machine):
    # Wine may have left empty entries where it took the folder away before (see CheckUninstall).
    before = machine.SystemPath()
    install = machine.Run("msiexec", "/i", WindowsPath(MSI), "ADDTOPATH=0", "/qn")
    installed = os.path.isfile(os.path.join(machine.InstalledFolder(), "TARMIQ.EXE"))
    path = machine.SystemPath()
    tally.Check("ADDTOPATH=0 installs the program and leaves the PATH as it was",
                [] if install.returncode == 0 and installed and path == before
                else [f"status {install.returncode}, the program {'there' if installed else 'missing'}, "
                      f"PATH was {before!r}, is {path!r}"])
    uninstall = machine.Run("msiexec", "/x", WindowsPath(MSI), "/qn")
    tally.Check("and its uninstall leaves no product", [] if uninstall.returncode == 0 and not machine.Products()
                else [f"status {uninstall.returncode}, products {machine.Products()}"])


def CheckOtherArchitecture(tally, machine):
    """Each package installed over the other of the same version replaces it."""
    for first, second in ((OTHER, MSI), (MSI, OTHER)):
        statuses = [machine.Run("msiexec", "/i", WindowsPath(package), "/qn").returncode for package in (first, second)]
        entries = machine.Entries()
        on_path = [entry for entry in machine.PathEntries() if entry.endswith("\\tarmiq\\")]
        left = os.path.exists(machine.InstalledFolder(first))
        tally.Check(f"the {Architecture(second)} package over the {Architecture(first)} one replaces it",
                    [] if statuses == [0, 0] and entries == [(Architecture(second), ProductVersion(second), Folder(second))]
                    and on_path == [Folder(second)] and not left
                    else [f"statuses {statuses}, entries {entries}, PATH entries {on_path}, "
                          f"the first one's folder {'left' if left else 'gone'}"])
        machine.Run("msiexec", "/x", WindowsPath(second), "/qn")


def Inside(directory):
    machine = Machine(directory)
    try:
        program, newer = Packages(directory)
        tally = Tally()
        before = machine.SystemPath()
        CheckInstall(tally, machine, program, before)
        CheckUpgrade(tally, machine, newer)
        CheckUninstall(tally, machine, before)
        CheckWithoutPath(tally, machine)
        if OTHER:
            CheckOtherArchitecture(tally, machine)
        tally.Check(f"Wine ran every query but at most {Reruns.LIMIT}", machine.reruns.Problems())
        return tally.Finish(machine.reruns.Summary())
    finally:
        StopWine(machine.wine, machine.environment)


def main():
    packages = [path for path in (MSI, OTHER) if path]
    CheckArguments(__doc__, len(ARGUMENTS) in (1, 2) and all(map(os.path.isfile, packages))
                   and all(path.endswith(("-win32.msi", "-win64.msi")) for path in packages)
                   and (not OTHER or Architecture(OTHER) != ARCHITECTURE))
    if sys.argv[-2:-1] == ["--inside"]:
        return Inside(sys.argv[-1])
    CheckWine(thirty_two_bit="x86" in map(Architecture, packages))
    return RerunInNamespaces(__file__, packages)


if __name__ == "__main__":
    sys.exit(main())
