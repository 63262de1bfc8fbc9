#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks the packages: each Debian package's architecture, files, dependencies, lintian's
verdict and a working install into a scratch root; each RPM's files, requirements, licence,
payload and digests, rpmlint's verdict and its unpacked payload; that no Linux program needs a
glibc symbol version above 2.17, nor its package a C library newer; the programs of other
architectures run under qemu-user with Debian 11's C library (build/sysroot, which the release
builds make); each Windows zip's executable (its machine the one the
zip's name gives, and every static check of the build tree's program, on the packed file), and
a README and licence with CR LF line ends; the SPDX document of the sources; the SHA256SUMS
beside them; the provenance; and that packing into a folder that holds a file no package step
makes fails.
Usage: check_packages.py PACKAGE_DIRECTORY"""

import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

# The harness and the program's checks are in the folder above.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from check_hardening import BindingProblems
from check_pe import Problems as ExecutableProblems
from harness import RELEASE, SOURCE, CheckArguments, ReleaseEpoch, Tally, manifest

DEB_FILES = {"./usr/bin/tarmiq", "./usr/share/man/man1/tarmiq.1.gz", "./usr/share/doc/tarmiq/copyright",
             "./usr/share/doc/tarmiq/changelog.gz", "./usr/libexec/tarmiq/logon.sh"}
# The maintainer is a placeholder until the product has an owner; lintian rightly says so.
PLACEHOLDER_TAGS = {"bogus-mail-host", "bogus-mail-host-in-debian-changelog"}
# What rpmlint asks that only a real packager can give: the project's address and the
# packager's own signing key.
RPM_IDENTITY_TAGS = {"no-url-tag", "no-signature"}
RPMLINT_SETTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rpmlint.toml")
# The Windows Installer packages are dated by the release, to the 100 ns tick, whenever and
# however slowly they are built.
RELEASE_EPOCH = ReleaseEpoch()
# Both architectures' installer packages are one product line.
UPGRADE_CODE = RELEASE["upgradeCode"]

# The newest glibc symbol version a Linux program may need: what every distribution in support
# has (RHEL 7's 2.17 the oldest).
GLIBC_CEILING = (2, 17)

# Each architecture's packages by Debian's and RPM's names for it, the command that runs its
# programs here (natively, or under qemu-user with the old C library they are built against), and the most its
# stripped program may weigh: arm64's segments are aligned for 64 KiB pages, which some arm64
# kernels use, so its file holds that much padding.
ARCHITECTURES = {
    "amd64": ("x86_64", [], 36 * 1024),
    "arm64": ("aarch64", ["qemu-aarch64-static", "-L", os.path.join(SOURCE, "build/sysroot/bullseye-arm64")],
              96 * 1024),
}


def LintVerdict(tool, result, tag_pattern, allowed, errors_status):
    """Gives the problems a linter's run shows: each error or warning tag not allowed, and an exit
    status that its tags do not account for: 0, or errors_status when it found errors, all of
    them allowed. A linter that could not read the package ("Skipping ...") fails so."""
    errors = []
    for line in result.stdout.splitlines():
        match = re.match(tag_pattern, line)
        if match and match.group(2) not in allowed:
            yield f"{tool}: {line}"
        if match and match.group(1) == "E":
            errors.append(match.group(2))
    if result.returncode != 0 and not (errors and result.returncode == errors_status):
        yield f"{tool} exited {result.returncode}: {(result.stdout + result.stderr).strip()[-300:]!r}"


def LintianProblems(deb):
    if shutil.which("lintian") is None:
        yield "lintian is not installed"
        return
    maintainer = subprocess.run(["dpkg-deb", "-f", deb, "Maintainer"], capture_output=True,
                                text=True).stdout.strip()
    allowed = PLACEHOLDER_TAGS if maintainer.endswith("@invalid>") else set()
    # lintian's status: 2 when it found errors, 1 when it could not check ("Skipping ..."). It
    # leaves files of its ELF cache (mldbm-elf-*) in its temporary folder: one of the check's.
    with tempfile.TemporaryDirectory() as scratch:
        lintian = subprocess.run(["lintian", "--pedantic", deb], capture_output=True, text=True,
                                 env=dict(os.environ, TMPDIR=scratch))
    yield from LintVerdict("lintian", lintian, r"([EW]): \S+: (\S+)", allowed, 2)


def RpmlintProblems(rpm, environment=None, allowed=RPM_IDENTITY_TAGS):
    """rpmlint's verdict, with the project's settings: 64 is its status for errors found."""
    if shutil.which("rpmlint") is None:
        yield "rpmlint is not installed"
        return
    lint = subprocess.run(["rpmlint", "-c", RPMLINT_SETTINGS, rpm], capture_output=True, text=True, env=environment)
    yield from LintVerdict("rpmlint", lint, r"\S+: ([EW]): (\S+)", allowed, 64)


def Version(text):
    return tuple(int(part) for part in text.split("."))


def GlibcProblems(program):
    """The program's C library symbols whose versions are above the ceiling."""
    symbols = subprocess.run(["readelf", "-W", "--dyn-syms", program], capture_output=True, text=True).stdout
    versions = re.findall(r"(\S+)@GLIBC_([0-9.]+)", symbols)
    if not versions:
        yield "no versioned C library symbols: readelf could not read the program"
    for name, version in sorted(set(versions)):
        if Version(version) > GLIBC_CEILING:
            yield f"needs {name}@GLIBC_{version}"


def InstalledProblems(root, architecture):
    """Checks a package's program and manual page, unpacked into root."""
    _, runner, maximum_size = ARCHITECTURES[architecture]
    program = os.path.join(root, "usr/bin/tarmiq")
    if os.path.getsize(program) > maximum_size:
        yield f"usr/bin/tarmiq is {os.path.getsize(program)} bytes, over {maximum_size}"
    yield from BindingProblems(program)
    yield from GlibcProblems(program)
    run = subprocess.run([*runner, program], capture_output=True)
    if run.returncode != 255 or not run.stdout.startswith(b" \r\nTARMIQ.EXE : Tarmiq Query utility"):
        yield f"installed tarmiq gave {run.returncode} {run.stdout[:40]!r} {run.stderr[:80]!r}"
    manual = gzip.decompress(open(os.path.join(root, "usr/share/man/man1/tarmiq.1.gz"), "rb").read())
    groff = subprocess.run(["groff", "-man", "-ww", "-z"], input=manual, capture_output=True)
    if groff.returncode != 0 or groff.stderr:
        yield f"installed manual page: {groff.stderr.decode().strip()}"


def DebProblems(deb, architecture):
    field = subprocess.run(["dpkg-deb", "-f", deb, "Architecture"], capture_output=True, text=True).stdout
    if field.strip() != architecture:
        yield f"Architecture: {field.strip()!r}"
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
    floor = re.fullmatch(r"libc6 \(>= ([0-9.]+)\)", depends.strip())
    if not floor or Version(floor.group(1)) > GLIBC_CEILING:
        yield f"Depends: {depends.strip()!r}"
    with tempfile.TemporaryDirectory() as root:
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
        # The scratch root has no libc6 of its own to satisfy Depends, nor another architecture:
        # the host's C library, or the cross one, serves.
        install = subprocess.run(["dpkg", f"--root={root}", "--force-depends", "--force-not-root",
                                  "--force-architecture",
                                  "--force-script-chrootless", "-i", deb], capture_output=True, text=True)
        if install.returncode != 0:
            yield f"dpkg -i failed: {install.stderr.strip()}"
            return
        yield from InstalledProblems(root, architecture)


def RpmProblems(rpm, architecture):
    rpm_architecture, _, _ = ARCHITECTURES[architecture]
    query = lambda *what: subprocess.run(["rpm", "-qp", *what, rpm], capture_output=True, text=True,
                                         check=True).stdout
    if query("--qf", "%{ARCH}") != rpm_architecture:
        yield f"architecture {query('--qf', '%{ARCH}')!r}"
    if query("--qf", "%{PREFIXES}") != "(none)":
        yield f"relocatable to {query('--qf', '%{PREFIXES}')!r}: it must install where it says"
    files = {line[1:] if line.startswith("/") else line for line in query("-l").splitlines()}
    expected = {name[1:] for name in DEB_FILES} | {"/usr/share/doc/tarmiq", "/usr/libexec/tarmiq"}
    if {"/" + name.lstrip("/") for name in files} != {"/" + name.lstrip("/") for name in expected}:
        yield f"package files {sorted(files)}"
    licences = query("-L").split()
    if licences != ["/usr/share/doc/tarmiq/copyright"]:
        yield f"licence files {licences}"
    requires = query("-R").splitlines()
    if not any(line.startswith("libc.so.6(GLIBC_") for line in requires):
        yield f"requires no C library version: {requires}"
    # What RHEL 7's rpm reads: no requirement above its C library, no rich dependency, a gzip
    # payload, SHA-256 file digests (8).
    for line in requires:
        version = re.search(r"\(GLIBC_([0-9.]+)\)", line)
        if line.startswith("(") or "RichDependencies" in line or version and Version(version.group(1)) > GLIBC_CEILING:
            yield f"requires {line}"
    payload = query("--qf", "%{PAYLOADCOMPRESSOR} %{FILEDIGESTALGO}")
    if payload != "gzip 8":
        yield f"payload compressor and file digest algorithm: {payload}"
    summary, description = query("--qf", "%{SUMMARY}"), query("--qf", "%{DESCRIPTION}")
    if not summary[:1].isupper() or len(description.splitlines()) < 3:
        yield f"summary {summary!r}, description {description[:60]!r}"
    yield from RpmlintProblems(rpm)
    with tempfile.TemporaryDirectory() as root:
        unpack = subprocess.run(f"rpm2cpio '{os.path.abspath(rpm)}' | cpio -idm --quiet", shell=True, cwd=root,
                                capture_output=True, text=True)
        if unpack.returncode != 0:
            yield f"payload does not unpack: {unpack.stderr.strip()}"
            return
        yield from InstalledProblems(root, architecture)


# The zips and installer packages by the name's last part, and the machine of the executable
# each must hold.
ZIPS = {"win32": "i386", "win64": "amd64"}
# Each installer package's template (its platform) and Program Files folder, by the same part.
INSTALLERS = {"win32": ("Intel;1033", "ProgramFilesFolder"), "win64": ("x64;1033", "ProgramFiles64Folder")}


def MsiTable(path, table):
    """Gives a table of an installer package as rows of columns, without its three header lines."""
    export = subprocess.run(["msiinfo", "export", path, table], capture_output=True, text=True)
    return [line.split("\t") for line in export.stdout.splitlines()[3:]] if export.returncode == 0 else []


def SummaryTimes(path):
    """The creation and last-save times of an MSI's summary information, in FILETIME ticks."""
    stream = subprocess.run(["msiinfo", "extract", path, "\x05SummaryInformation"],
                            capture_output=True, check=True).stdout
    (section,) = struct.unpack_from("<I", stream, 44)
    (count,) = struct.unpack_from("<I", stream, section + 4)
    offsets = dict(struct.unpack_from("<II", stream, section + 8 + 8 * index) for index in range(count))
    times = []
    for identifier in (12, 13):
        kind, ticks = struct.unpack_from("<IQ", stream, section + offsets[identifier])
        times.append(ticks if kind == 64 else None)  # VT_FILETIME
    return times


def MsiTableProblems(path, properties):
    """What a Windows packager asks of the tables: one product line for both architectures, a
    PATH entry that ADDTOPATH=0 leaves out, a log of every install, the install location in
    Programs and Features, a versioned program without a file hash, no advertising."""
    if properties.get("UpgradeCode") != "{" + UPGRADE_CODE + "}":
        yield f"UpgradeCode {properties.get('UpgradeCode')!r}"
    if properties.get("ADDTOPATH") != "1" or "ADDTOPATH" not in properties.get("SecureCustomProperties", "").split(";"):
        yield f"ADDTOPATH {properties.get('ADDTOPATH')!r}, secure {properties.get('SecureCustomProperties')!r}"
    if not properties.get("MsiLogging"):
        yield "no MsiLogging"
    if ["PathToTarmiq", "=-*PATH", "[~];[INSTALLDIR]", "PathEntry"] not in MsiTable(path, "Environment"):
        yield f"Environment: {MsiTable(path, 'Environment')}"
    conditions = {row[0]: row[4] for row in MsiTable(path, "Component")}
    if conditions.get("PathEntry") != 'ADDTOPATH = "1"' or conditions.get("Program"):
        yield f"component conditions {conditions}"
    if ["SetInstallLocation", "51", "ARPINSTALLLOCATION", "[INSTALLDIR]", ""] not in MsiTable(path, "CustomAction"):
        yield f"CustomAction: {MsiTable(path, 'CustomAction')}"
    program = [row for row in MsiTable(path, "File") if row[0] == "TARMIQ.EXE"]
    if not program or program[0][4:6] != [properties.get("ProductVersion"), "1033"]:
        yield f"TARMIQ.EXE's File row {program}"
    if any(row[0] == "TARMIQ.EXE" for row in MsiTable(path, "MsiFileHash")):
        yield "TARMIQ.EXE has a file hash"
    if [row[-1] for row in MsiTable(path, "Feature")] != ["8"]:
        yield f"Feature: {MsiTable(path, 'Feature')}"
    upgrades = {row[6]: row for row in MsiTable(path, "Upgrade")}
    # The product line's own rows alone: newer and same versions replaced, older refused.
    if upgrades.get("WIX_UPGRADE_DETECTED", [""] * 5)[4] != "513" \
            or sorted(upgrades) != ["WIX_DOWNGRADE_DETECTED", "WIX_UPGRADE_DETECTED"]:
        yield f"Upgrade: {sorted(upgrades.values())}"


def MsiProblems(path, suffix):
    template, program_files = INSTALLERS[suffix]
    summary = subprocess.run(["msiinfo", "suminfo", path], capture_output=True, text=True).stdout
    if f"Template: {template}\n" not in summary:
        yield f"summary information: {summary!r}"
    release = (RELEASE_EPOCH + 11644473600) * 10_000_000
    if SummaryTimes(path) != [release, release]:
        yield f"created and saved at {SummaryTimes(path)} ticks, not the release's {release}"
    properties = dict(row[:2] for row in MsiTable(path, "Property"))
    # Per machine only: a per-user install would put a folder any user can write on PATH.
    if properties.get("ALLUSERS") != "1" or "MSIINSTALLPERUSER" in properties:
        yield f"not a per-machine package: ALLUSERS {properties.get('ALLUSERS')!r}"
    for name, value in (("ARPNOMODIFY", "1"), ("ARPNOREPAIR", "1"), ("ARPPRODUCTICON", "tarmiq.ico"),
                        ("ProductVersion", os.path.basename(path).split("-")[1])):
        if properties.get(name) != value:
            yield f"property {name} is {properties.get(name)!r}, not {value!r}"
    if ["INSTALLDIR", program_files, "tarmiq"] not in MsiTable(path, "Directory"):
        yield f"Directory: {MsiTable(path, 'Directory')}"
    yield from MsiTableProblems(path, properties)
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["msiextract", "-C", folder, path], check=True, capture_output=True)
        files = sorted(os.path.basename(name) for name in glob.glob(os.path.join(folder, "**", "*"), recursive=True)
                       if os.path.isfile(name))
        if files != ["LICENSE.TXT", "README.TXT", "TARMIQ.EXE"]:
            yield f"package files {files}"
            return
        (exe,) = glob.glob(os.path.join(folder, "**", "TARMIQ.EXE"), recursive=True)
        yield from ExecutableProblems(exe, ZIPS[suffix])


def ZipProblems(path, architecture):
    with zipfile.ZipFile(path) as archive, tempfile.TemporaryDirectory() as folder:
        names = {os.path.basename(name) for name in archive.namelist()}
        if names != {"TARMIQ.EXE", "README.TXT", "LICENSE.TXT", "logon.bat", "logon.ps1"}:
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


def SpdxProblems(path):
    """The SPDX document lists every file of the sources as git has them, but the licence texts,
    which it names by their identifiers, and reuse's own settings; each under the MIT licence."""
    listed = re.findall(r"^FileName: \./(.+)$", open(path).read(), re.MULTILINE)
    licences = re.findall(r"^LicenseInfoInFile: (.+)$", open(path).read(), re.MULTILINE)
    sources = subprocess.run(["git", "-C", SOURCE, "ls-files"], capture_output=True, text=True, check=True).stdout
    expected = {name for name in sources.splitlines() if name != "COPYING" and not name.startswith(("LICENSES/", ".reuse/"))}
    if set(listed) != expected:
        yield f"lists {sorted(set(listed) - expected)} more, {sorted(expected - set(listed))} fewer than the sources"
    if len(licences) != len(listed) or set(licences) != {"MIT"}:
        yield f"licences {sorted(set(licences))} for {len(licences)} of {len(listed)} files"


def ChecksumProblems(directory):
    """The release folder holds the packages, the SPDX document of their sources, the
    provenance and the SHA256SUMS of them, nothing else; the sums cover each exactly once."""
    sums = os.path.join(directory, "SHA256SUMS")
    if not os.path.exists(sums):
        yield "no SHA256SUMS"
        return
    held = set(os.listdir(directory)) - {"SHA256SUMS"}
    # A release made without a key or the repositories' URL: the manifest's other files.
    packages = {file["name"] for file in manifest.Files(RELEASE, when="always")} - {"SHA256SUMS"}
    if held != packages:
        yield f"the folder holds {sorted(held)}, the manifest lists {sorted(packages)}"
    listed = [line.split("  ", 1)[1] for line in open(sums).read().splitlines()]
    if sorted(listed) != sorted(packages):
        yield f"SHA256SUMS lists {sorted(listed)}, the folder holds {sorted(packages)}"
    check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=directory, capture_output=True, text=True)
    if check.returncode != 0:
        yield f"sha256sum -c: {check.stdout.strip()}"


def ProvenanceProblems(directory):
    """The provenance is an in-toto Statement v1 with the SLSA provenance v1 predicate whose
    subjects are the folder's other files with their SHA-256, and whose dependencies are this
    commit, cmake/bullseye.lock as it is, and the compilers by their Debian versions."""
    (path,) = glob.glob(os.path.join(directory, "*.intoto.json")) or [None]
    if path is None:
        yield "no provenance"
        return
    statement = json.load(open(path))
    if (statement.get("_type"), statement.get("predicateType")) != ("https://in-toto.io/Statement/v1",
                                                                     "https://slsa.dev/provenance/v1"):
        yield f"not an in-toto statement of SLSA provenance: {statement.get('_type')}, {statement.get('predicateType')}"
    subjects = {subject["name"]: subject["digest"]["sha256"] for subject in statement.get("subject", [])}
    expected = {name: hashlib.sha256(open(os.path.join(directory, name), "rb").read()).hexdigest()
                for name in os.listdir(directory)
                if name not in ("SHA256SUMS", "SHA256SUMS.asc", "tarmiq.asc", os.path.basename(path))}
    if subjects != expected:
        yield f"subjects {sorted(subjects)}, differing from the folder's {sorted(expected)}"
    dependencies = statement["predicate"]["buildDefinition"]["resolvedDependencies"]
    commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], capture_output=True, text=True).stdout.strip()
    lock = hashlib.sha256(open(os.path.join(SOURCE, "cmake", "bullseye.lock"), "rb").read()).hexdigest()
    if {"uri": "git+tarmiq", "digest": {"gitCommit": commit}} not in dependencies:
        yield f"not the commit {commit}"
    if {"name": "cmake/bullseye.lock", "digest": {"sha256": lock}} not in dependencies:
        yield "not the lock as it is"
    # The command docs/publishing.md gives to read it, as printed, in the release folder.
    document = open(os.path.join(SOURCE, "docs", "publishing.md")).read()
    command = re.search(r"```sh\n(.*?)```", document[document.index("## Provenance"):], re.DOTALL).group(1)
    shown = subprocess.run(["sh", "-c", command], cwd=directory, capture_output=True, text=True)
    if shown.returncode != 0 or '"predicateType": "https://slsa.dev/provenance/v1"' not in shown.stdout:
        yield f"docs/publishing.md's command to read it: status {shown.returncode}, {shown.stderr.strip()[-200:]!r}"
    # The packages of what ran, worked out here from the programs themselves: the compilers the
    # release's build trees name, their linkers and the Windows C runtime.
    def Owner(path):
        path = os.path.realpath(path)
        owners = subprocess.run(["dpkg-query", "-S", path, re.sub(r"^/usr/(bin|lib)/", r"/\1/", path)],
                                capture_output=True, text=True).stdout
        return owners.split(":")[0] if owners else f"(no package holds {path})"

    def Asked(compiler, option):
        answer = subprocess.run([compiler, option], capture_output=True, text=True).stdout.strip()
        return answer if os.path.isabs(answer) else shutil.which(answer) or answer

    ran = {"the compiler": shutil.which("g++"), "its linker": Asked("g++", "-print-prog-name=ld"),
           "the x86 Windows compiler": shutil.which("i686-w64-mingw32-g++-win32"),
           "its linker": Asked("i686-w64-mingw32-g++-win32", "-print-prog-name=ld"),
           "the x86 Windows C runtime": Asked("i686-w64-mingw32-g++-win32", "-print-file-name=crt2.o"),
           "the x64 Windows C runtime": Asked("x86_64-w64-mingw32-g++-win32", "-print-file-name=crt2.o"),
           "the installer's maker": shutil.which("wixl"), "its clock": shutil.which("faketime")}
    named = {dependency.get("name") for dependency in dependencies}
    for what, path in ran.items():
        if Owner(path) not in named:
            yield f"{what} ({Owner(path)}) is not among the dependencies"
    # A file git does not track, in a clone of this commit, makes the tree differ from it.
    with tempfile.TemporaryDirectory() as scratch:
        clone = os.path.join(scratch, "clone")
        subprocess.run(["git", "clone", "--quiet", "--local", "--no-hardlinks", SOURCE, clone], check=True)
        for untracked in (False, True):
            if untracked:
                open(os.path.join(clone, "src", "unistd.h"), "w").close()
            output = os.path.join(scratch, f"provenance-{untracked}.json")
            subprocess.run([sys.executable, os.path.join(SOURCE, "release", "make_provenance.py"), "--source", clone,
                            "--output", output, scratch], check=True)
            differs = json.load(open(output))["predicate"]["buildDefinition"]["internalParameters"]["treeDiffersFromCommit"]
            if differs != untracked:
                yield f"with{'' if untracked else 'out'} an untracked src/unistd.h the provenance says the tree differs: {differs}"


def DocumentedFloorProblems(directory):
    """docs/linux.md gives each package's C library floor as the package states it: the Debian
    packages' libc6 (>= X), and the highest GLIBC_ version the RPMs require."""
    text = " ".join(open(os.path.join(SOURCE, "docs", "linux.md")).read().split())
    debs, rpms = set(), set()
    for deb in glob.glob(os.path.join(directory, "*.deb")):
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout
        debs.update(re.findall(r"libc6 \(>= ([0-9.]+)\)", depends))
    for rpm in glob.glob(os.path.join(directory, "*.rpm")):
        requires = subprocess.run(["rpm", "-qp", "--requires", rpm], capture_output=True, text=True).stdout
        versions = re.findall(r"libc\.so\.6\(GLIBC_([0-9.]+)\)", requires)
        if versions:
            rpms.add(max(versions, key=Version))
    for kind, actual, said in (("Debian", debs, set(re.findall(r"libc6 \(>= ([0-9.]+)\)", text))),
                               ("RPM", rpms, set(re.findall(r"libc\.so\.6\(GLIBC_([0-9.]+)\)\(64bit\)", text)))):
        if not actual or said != actual:
            yield f"the {kind} packages' floors are {sorted(actual)}, docs/linux.md says {sorted(said)}"


def PlantedFileProblems(directory):
    """The release-wide step, over the release in directory with a file no package step makes
    beside it, fails, naming that file, and leaves no SHA256SUMS there."""
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(directory):
            shutil.copy(os.path.join(directory, name), folder)
        open(os.path.join(folder, "notes.txt"), "w").close()
        result = subprocess.run([sys.executable, os.path.join(SOURCE, "release", "finish_release.py"), "--source", SOURCE,
                                 folder], capture_output=True, text=True)
        if result.returncode == 0 or "notes.txt" not in result.stderr + result.stdout \
                or os.path.exists(os.path.join(folder, "SHA256SUMS")):
            return [f"status {result.returncode}, the folder holds {sorted(os.listdir(folder))}"]
    return []


def main():
    CheckArguments(__doc__, len(sys.argv) == 2 and os.path.isdir(sys.argv[1]))
    directory = sys.argv[1]
    # Each package the manifest lists for a build preset, by its kind and platform.
    kinds = {"deb": lambda path, platform: DebProblems(path, platform.removeprefix("linux-")),
             "rpm": lambda path, platform: RpmProblems(path, platform.removeprefix("linux-")),
             "zip": lambda path, platform: ZipProblems(path, ZIPS[platform]),
             "msi": lambda path, platform: MsiProblems(path, platform),
             "spdx": lambda path, platform: SpdxProblems(path)}
    tally = Tally()
    for file in manifest.Files(RELEASE, when="always"):
        if file["kind"] in kinds:
            path = os.path.join(directory, file["name"])
            tally.Check(f"{file['name']} ({file['kind']}, {file['platform']})",
                        kinds[file["kind"]](path, file["platform"]) if os.path.isfile(path) else ["missing"])
    tally.Check("SHA256SUMS", ChecksumProblems(directory))
    tally.Check("a release folder that holds another file is refused, not summed", PlantedFileProblems(directory))
    tally.Check("the provenance names every other file, the commit, the lock and the tools", ProvenanceProblems(directory))
    tally.Check("docs/linux.md gives the packages' C library floors", DocumentedFloorProblems(directory))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
