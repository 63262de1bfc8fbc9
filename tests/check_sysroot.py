#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks that the sysroot the release programs are linked against is made of exactly what
cmake/bullseye.lock pins, and that making it writes nothing of anyone else's, in scratch
folders: tools/make_sysroot.sh fails, naming the package, on a SHA-256 or a version the lock
gives wrongly; keeps a sysroot made from the same lock and makes it anew from another; finds a
sysroot's file changed, added or relinked after it was made (the check the toolchain files run
before every build against it); refuses
a folder it did not make, leaving it as it was, as tools/make_debian_root.sh does too; a configure with a TARMIQ_SYSROOT of the user's
leaves that folder's files and their times as they were; and, in a mount namespace whose
/etc/apt lets the machine's apt take unsigned archives (a scratch apt.conf.d snippet) and names
an unsigned scratch archive, the sysroot step still refuses it, where the machine's apt-get
takes it. Needs root (the namespace) and the Debian archive the machine's apt sources name.

Usage: check_sysroot.py"""

import os
import shutil
import subprocess
import sys
import tempfile

from harness import SOURCE, CheckArguments, Skip, Tally

SCRIPT = os.path.join(SOURCE, "tools", "make_sysroot.sh")
LOCK = os.path.join(SOURCE, "cmake", "bullseye.lock")


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def MakeSysroot(lock, folder, **options):
    return Run(["bash", SCRIPT, "--lock", lock, "amd64", folder], **options)


def ChangedLock(scratch, name, package, field, value):
    """Writes a copy of the lock whose amd64 line for package has field (2: version, 3: SHA-256)
    set to value; gives its path."""
    lines = []
    for line in open(LOCK).read().splitlines():
        words = line.split()
        if words[:2] == ["amd64", package]:
            words[field] = value
            line = " ".join(words)
        lines.append(line)
    path = os.path.join(scratch, name)
    with open(path, "w") as handle:
        handle.write("\n".join(lines) + "\n")
    return path


def State(folder):
    """Gives every entry under folder with its kind, size, mode and modification time."""
    state = {}
    for directory, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(directory, name)
            status = os.lstat(path)
            state[os.path.relpath(path, folder)] = (status.st_mode, status.st_size, status.st_mtime_ns)
    return state


def WrongLockProblems(scratch):
    """A SHA-256 or a version that the archive does not match fails the run, naming the package,
    and leaves no sysroot."""
    problems = []
    for name, package, field, value, said in (
            ("sha.lock", "libc6", 3, "0" * 64, "libc6 2.31-13+deb11u11 for amd64: SHA-256"),
            ("version.lock", "linux-libc-dev", 2, "5.10.999-1", "linux-libc-dev 5.10.999-1 for amd64 is not in the archive")):
        folder = os.path.join(scratch, name + ".sysroot")
        result = MakeSysroot(ChangedLock(scratch, name, package, field, value), folder)
        if result.returncode == 0 or said not in result.stderr:
            problems.append(f"{name}: status {result.returncode}, {result.stderr.strip()[-300:]!r}")
        if os.path.exists(folder):
            problems.append(f"{name}: a sysroot was left")
    return problems


def RemadeProblems(scratch):
    """A sysroot made from the lock records it and is kept while the lock holds; another lock
    makes it anew."""
    folder = os.path.join(scratch, "sysroot")
    made = MakeSysroot(LOCK, folder)
    if made.returncode != 0:
        return [f"not made: {made.stderr.strip()[-300:]}"]
    problems = []
    if not os.path.isfile(os.path.join(folder, "usr", "lib", "x86_64-linux-gnu", "libc_nonshared.a")):
        problems.append("no libc_nonshared.a in the sysroot")
    before = os.stat(folder).st_ino, State(folder)
    again = MakeSysroot(LOCK, folder)
    if again.returncode != 0 or (os.stat(folder).st_ino, State(folder)) != before:
        problems.append(f"made again from the same lock: {again.returncode} {again.stderr.strip()[-200:]}")
    other = os.path.join(scratch, "other.lock")
    shutil.copy(LOCK, other)
    with open(other, "a") as handle:
        handle.write("# another lock of the same packages\n")
    remade = MakeSysroot(other, folder)
    record = open(os.path.join(folder, ".tarmiq-sysroot")).read().split()[:1]
    expected = Run(["sha256sum", other]).stdout.split()[0]
    if remade.returncode != 0 or os.stat(folder).st_ino == before[0] or record != [expected]:
        problems.append(f"not made anew from another lock: {remade.returncode} {record} {remade.stderr.strip()[-200:]}")
    return problems


def ChangedContentsProblems(made):
    """--check, which the toolchain files run before every build against a made sysroot, passes it
    as made, and fails, naming the path, on a header changed by one byte, a file added and a
    link that points elsewhere; each change is undone after."""
    problems = []
    check = lambda: Run(["bash", SCRIPT, "--check", made])
    if check().returncode != 0:
        return [f"the sysroot as made fails: {check().stderr.strip()}"]
    header = os.path.join(made, "usr", "include", "unistd.h")
    added = os.path.join(made, "usr", "include", "added.h")
    link = os.path.join(made, "lib", "x86_64-linux-gnu", "libc.so.6")
    target = os.readlink(link)
    original = open(header, "rb").read()

    def Header(undo=False):
        with open(header, "wb") as handle:
            handle.write(original if undo else original.replace(b"#", b"%", 1))

    def Added(undo=False):
        os.remove(added) if undo else open(added, "w").close()

    def Link(undo=False):
        os.remove(link)
        os.symlink(target if undo else "/lib/x86_64-linux-gnu/libc.so.6", link)

    for name, change, shown in (("a header", Header, "usr/include/unistd.h"), ("an added file", Added, "added.h"),
                                ("a link", Link, "libc.so.6")):
        change()
        result = check()
        if result.returncode == 0 or shown not in result.stderr:
            problems.append(f"{name}: --check gave {result.returncode}, {result.stderr.strip()!r}")
        change(undo=True)
    if check().returncode != 0:
        problems.append(f"the sysroot undone fails: {check().stderr.strip()}")
    return problems


def ForeignFolderProblems(scratch):
    """A folder the script did not make is refused and left as it was, by the sysroot's script
    and by the one that makes the Debian 11 system (which runs as root)."""
    folder = os.path.join(scratch, "mine")
    os.makedirs(os.path.join(folder, "usr", "include"))
    with open(os.path.join(folder, "notes"), "w") as handle:
        handle.write("the user's own\n")
    before = State(folder)
    problems = []
    for result, said in ((MakeSysroot(LOCK, folder), "not a sysroot this script made"),
                         (Run(["bash", os.path.join(SOURCE, "tools", "make_debian_root.sh"), folder]),
                          "was not made by this script")):
        if result.returncode == 0 or said not in result.stderr:
            problems.append(f"status {result.returncode}: {result.stderr.strip()[-200:]}")
        if State(folder) != before:
            problems.append("the folder was changed")
    return problems


def UserSysrootProblems(scratch, made):
    """A configure with TARMIQ_SYSROOT naming a sysroot of the user's (a copy of a made one,
    without the record) leaves its files and their times as they were; one without headers
    fails the configure, also untouched."""
    problems = []
    users = os.path.join(scratch, "users-sysroot")
    subprocess.run(["cp", "-a", made, users], check=True)
    os.remove(os.path.join(users, ".tarmiq-sysroot"))
    empty = os.path.join(scratch, "users-empty")
    os.mkdir(empty)
    for folder, succeeds in ((users, True), (empty, False)):
        before = State(folder)
        build = tempfile.mkdtemp(dir=scratch)
        result = Run(["cmake", "--preset", "release", "-B", build, f"-DTARMIQ_SYSROOT={folder}"], cwd=SOURCE)
        if (result.returncode == 0) != succeeds:
            problems.append(f"configure with {os.path.basename(folder)}: status {result.returncode} "
                            f"{result.stderr.strip()[-300:]}")
        if State(folder) != before:
            problems.append(f"{os.path.basename(folder)} was changed by a configure")
    return problems


# The machine's apt made to take unsigned archives, as some CI images are.
INSECURE = 'Acquire::AllowInsecureRepositories "true";\nAPT::Get::AllowUnauthenticated "true";\n'


def FakeArchive(folder):
    """Makes an unsigned archive in folder with a libc6 9.99 for amd64; gives a lock that pins
    that package, so that only the archive's signature stands in the way."""
    package = os.path.join(folder, "package")
    os.makedirs(os.path.join(package, "DEBIAN"))
    with open(os.path.join(package, "DEBIAN", "control"), "w") as handle:
        handle.write("Package: libc6\nVersion: 9.99\nArchitecture: amd64\nMaintainer: nobody <nobody@invalid>\n"
                     "Description: not the C library\n")
    # dpkg-deb takes a control folder of 0755 alone, whatever the umask the test was given.
    for path in (package, os.path.join(package, "DEBIAN")):
        os.chmod(path, 0o755)
    pool = os.path.join(folder, "archive", "pool")
    os.makedirs(pool)
    deb = os.path.join(pool, "libc6_9.99_amd64.deb")
    Run(["dpkg-deb", "--root-owner-group", "--build", package, deb], check=True)
    index = os.path.join(folder, "archive", "dists", "bullseye", "main", "binary-amd64")
    os.makedirs(index)
    archive = os.path.join(folder, "archive")
    with open(os.path.join(index, "Packages"), "w") as handle:
        handle.write(Run(["apt-ftparchive", "packages", "pool"], cwd=archive, check=True).stdout)
    release = Run(["apt-ftparchive", "-o", "APT::FTPArchive::Release::Suite=bullseye", "-o",
                   "APT::FTPArchive::Release::Codename=bullseye", "-o", "APT::FTPArchive::Release::Components=main",
                   "-o", "APT::FTPArchive::Release::Architectures=amd64", "release", "dists/bullseye"],
                  cwd=archive, check=True).stdout
    with open(os.path.join(archive, "dists", "bullseye", "Release"), "w") as handle:
        handle.write(release)
    lock = os.path.join(folder, "fake.lock")
    digest = Run(["sha256sum", deb], check=True).stdout.split()[0]
    with open(lock, "w") as handle:
        handle.write(f"amd64 libc6 9.99 {digest}\n")
    return archive, lock


# Inside a mount namespace: the machine's /etc/apt shows the scratch apt.conf.d ($1) and sources
# ($2) in place of its own; then the sysroot step runs ($3: the lock, $4: the folder), and the
# machine's apt-get, left to its configuration, is asked to update from the same archive ($5, a
# sources list of it alone).
# Every file apt is pointed at is a scratch one: never a device of the machine's.
INSIDE = r"""
state=$(mktemp -d)
mkdir -p "$state/lists/partial" "$state/sources.list.d"
: >"$state/empty"
: >"$state/status"
mount --bind "$1" /etc/apt/apt.conf.d && mount --bind "$2" /etc/apt/sources.list.d &&
  { [ ! -e /etc/apt/sources.list ] || mount --bind "$state/empty" /etc/apt/sources.list; } || exit 99
bash "$TQ_SCRIPT" --lock "$3" amd64 "$4"
echo "sysroot step: $?"
apt-get -o "Dir::State::Lists=$state/lists" -o "Dir::Etc::SourceList=$5" -o "Dir::Etc::SourceParts=$state/sources.list.d" \
  -o "Dir::State::status=$state/status" -o Debug::NoLocking=true \
  -o APT::Sandbox::User=root -o Acquire::Languages=none -o APT::Architectures=amd64 update
echo "machine's apt-get: $?"
rm -rf "$state"
"""


def UnsignedArchiveProblems(scratch):
    archive, lock = FakeArchive(scratch)
    configuration = os.path.join(scratch, "apt.conf.d")
    sources = os.path.join(scratch, "sources.list.d")
    os.mkdir(configuration)
    os.mkdir(sources)
    with open(os.path.join(configuration, "99insecure"), "w") as handle:
        handle.write(INSECURE)
    codename = Run(["sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME"]).stdout.strip()
    with open(os.path.join(sources, "scratch.sources"), "w") as handle:
        handle.write(f"Types: deb\nURIs: file:{archive}\nSuites: {codename}\nComponents: main\n")
    control = os.path.join(scratch, "control.list")
    with open(control, "w") as handle:
        handle.write(f"deb file:{archive} bullseye main\n")
    folder = os.path.join(scratch, "unsigned-sysroot")
    result = Run(["unshare", "--mount", "--", "sh", "-c", INSIDE, "sh", configuration, sources, lock, folder, control],
                 env=dict(os.environ, TQ_SCRIPT=SCRIPT))
    output = result.stdout + result.stderr
    if result.returncode == 99:
        return [f"could not set up the namespace: {output.strip()[-300:]}"]
    problems = []
    if "sysroot step: 0" in output or "sysroot step: 1" not in output or "not signed" not in output:
        problems.append(f"the sysroot step did not refuse the unsigned archive: {output.strip()[-600:]}")
    if os.path.exists(folder):
        problems.append("a sysroot was made from the unsigned archive")
    if "machine's apt-get: 0" not in output:
        problems.append(f"the machine's apt did not take the unsigned archive, so nothing was shown: {output[-400:]}")
    return problems


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    if os.geteuid() != 0:
        Skip("needs root for its mount namespace")
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        tally.Check("a SHA-256 or a version the archive does not match fails, naming the package",
                    WrongLockProblems(scratch))
        tally.Check("a sysroot is kept while its lock holds, and made anew from another lock",
                    RemadeProblems(scratch))
        tally.Check("a folder the script did not make is refused and left as it was", ForeignFolderProblems(scratch))
        made = os.path.join(scratch, "sysroot")
        tally.Check("a changed, added or relinked file of a made sysroot is found before a build uses it",
                    ChangedContentsProblems(made) if os.path.isdir(made) else ["no sysroot was made"])
        tally.Check("a configure leaves a TARMIQ_SYSROOT of the user's as it was",
                    UserSysrootProblems(scratch, made) if os.path.isdir(made) else ["no sysroot was made"])
        tally.Check("an unsigned archive is refused, even where the machine's apt allows it",
                    UnsignedArchiveProblems(scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
