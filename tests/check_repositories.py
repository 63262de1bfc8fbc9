#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks what a Linux fleet trusts, end to end, with throwaway OpenPGP keys made here: builds
the amd64 and arm64 release configurations with the organisation's key (TARMIQ_OPENPGP_KEY, a
password in its file) into scratch folders and packs their Debian packages and RPMs; checks
that rpm -K passes on both RPMs against the public key alone, and fails without it and on a
changed byte; that rpmlint finds no error in them; that neither the key nor its password is
in the build or package folders. Then makes the apt and dnf repositories of those packages
(tools/make_repositories.sh) twice, which must give the same bytes, and checks that apt-get in a
scratch root of its own, with the deb822 source the script writes, updates from the apt
repository and downloads tarmiq for amd64 as packed, and refuses a changed Packages index and
an InRelease signed by another key; that dnf, with an install root of its own and the .repo
file the script writes (gpgcheck and repo_gpgcheck on), reads the x86_64 repository and
downloads tarmiq as packed, and refuses a changed repomd.xml.

Usage: check_repositories.py"""

import filecmp
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

from harness import SOURCE, CheckArguments, FilesHolding, Tally

PASSWORD = "a fleet's own 9c41 passphrase"
# The release configurations, and the architecture each packs for, by Debian's name and RPM's.
BUILDS = {"release": ("amd64", "x86_64"), "release-arm64": ("arm64", "aarch64")}


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def MakeKey(folder, name, password):
    """Makes an RSA signing key in a GnuPG home of its own under folder; gives the paths of its
    ASCII-armoured secret key and public key."""
    home = os.path.join(folder, f"{name}-home")
    os.mkdir(home, 0o700)
    environment = dict(os.environ, GNUPGHOME=home)
    gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", password]
    Run([*gpg, "--quick-gen-key", f"{name} <{name}@invalid>", "rsa3072", "sign", "never"], env=environment, check=True)
    secret, public = os.path.join(folder, f"{name}.asc"), os.path.join(folder, f"{name}.pub.asc")
    Run([*gpg, "--armor", "--output", secret, "--export-secret-keys"], env=environment, check=True)
    Run(["gpg", "--batch", "--armor", "--output", public, "--export"], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    return secret, public


def BuildSigned(preset, key, password_file, scratch, packages):
    """Builds preset with the key into a scratch folder and packs its Debian package and RPM into
    packages; gives the build folder, or None when a step fails (printing why)."""
    build = os.path.join(scratch, preset)
    steps = [["cmake", "--preset", preset, "-B", build, f"-DTARMIQ_OPENPGP_KEY={key}",
              f"-DTARMIQ_OPENPGP_PASSWORD_FILE={password_file}"],
             ["cmake", "--build", build],
             ["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", packages],
             ["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "RPM", "-B", packages]]
    for step in steps:
        result = Run(step, cwd=SOURCE)
        if result.returncode != 0:
            print(result.stdout[-2000:] + result.stderr[-2000:])
            return None
    return build


def RpmKeyProblems(rpm, public, scratch):
    """rpm -K must pass against the public key alone, and fail without it and on a changed byte."""
    database = tempfile.mkdtemp(dir=scratch)
    check = lambda path: Run(["rpmkeys", "--dbpath", database, "--checksig", path])
    if check(rpm).returncode == 0:
        yield "rpm -K passes before the key is imported"
    Run(["rpmkeys", "--dbpath", database, "--import", public], check=True)
    result = check(rpm)
    if result.returncode != 0 or not result.stdout.strip().endswith("digests signatures OK"):
        yield f"rpm -K: {result.stdout.strip()} {result.stderr.strip()}"
    changed = os.path.join(database, "changed.rpm")
    data = bytearray(open(rpm, "rb").read())
    data[len(data) // 2] ^= 0x01  # in the payload
    open(changed, "wb").write(data)
    if check(changed).returncode == 0:
        yield "rpm -K passes a changed byte"


def RpmlintProblems(rpm, public, scratch):
    """rpmlint's errors, with the public key in the rpm database it checks signatures against
    (one of its own, named in the .rpmmacros of a home of its own)."""
    home = tempfile.mkdtemp(dir=scratch)
    database = os.path.join(home, "rpmdb")
    with open(os.path.join(home, ".rpmmacros"), "w") as handle:
        handle.write(f"%_dbpath {database}\n")
    Run(["rpmkeys", "--dbpath", database, "--import", public], check=True)
    lint = Run(["rpmlint", "-c", os.path.join(SOURCE, "tests", "rpmlint.toml"), rpm], env=dict(os.environ, HOME=home))
    return [line for line in lint.stdout.splitlines() if ": E: " in line]


def SecretsFound(folders, key, scratch):
    """Gives every file in folders that holds the password or a line of the secret key."""
    lines = [line.encode() for line in open(key).read().splitlines() if len(line) > 40]
    return FilesHolding(folders, [PASSWORD.encode(), *lines[:3]], scratch)


def MakeRepositories(packages, output, key, password_file):
    result = Run(["bash", os.path.join(SOURCE, "tools", "make_repositories.sh"), "--key", key,
                  "--password-file", password_file, packages, output])
    return [f"make_repositories.sh: {result.stderr.strip()}"] if result.returncode != 0 else []


def Differences(first, second):
    """Gives the files that two folders do not hold alike."""
    comparison = filecmp.dircmp(first, second)
    differences = []
    stack = [("", comparison)]
    while stack:
        prefix, here = stack.pop()
        differences += [prefix + name for name in here.left_only + here.right_only + here.diff_files]
        stack += [(f"{prefix}{name}/", sub) for name, sub in here.subdirs.items()]
    return sorted(differences)


def AptGet(repository, public, scratch, *command):
    """Runs apt-get in a fresh scratch root of its own whose one source is the deb822 file that
    make_repositories.sh wrote for repository, with the key at a path of that root; gives the
    result of update, then of command (in the download folder), if update passed."""
    root = tempfile.mkdtemp(dir=scratch)
    for folder in ("etc/apt/sources.list.d", "etc/apt/keyrings", "etc/apt/preferences.d", "var/lib/dpkg",
                   "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "download"):
        os.makedirs(os.path.join(root, folder))
    open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
    keyring = os.path.join(root, "etc/apt/keyrings/tarmiq.asc")
    shutil.copy(public, keyring)
    source = open(os.path.join(repository, "tarmiq.sources")).read()
    with open(os.path.join(root, "etc/apt/sources.list.d/tarmiq.sources"), "w") as handle:
        handle.write(source.replace("/etc/apt/keyrings/tarmiq.asc", keyring))
    options = ["-o", f"Dir={root}", "-o", f"Dir::State::status={root}/var/lib/dpkg/status", "-o",
               "APT::Architecture=amd64", "-o", "APT::Architectures=amd64", "-o", "Debug::NoLocking=true",
               "-o", "APT::Sandbox::User=root", "-o", "Acquire::Languages=none"]
    update = Run(["apt-get", *options, "update"])
    if update.returncode != 0 or not command:
        return update, None, root
    return update, Run(["apt-get", *options, *command], cwd=os.path.join(root, "download")), root


def Sha256(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def AptProblems(repository, public, other_key, password_file, packages, scratch):
    """apt-get takes the repository and downloads tarmiq as packed; it refuses a changed Packages
    index and an InRelease signed by another key."""
    problems = []
    update, download, root = AptGet(repository, public, scratch, "download", "tarmiq")
    (deb,) = glob.glob(os.path.join(packages, "*_amd64.deb"))
    got = glob.glob(os.path.join(root, "download", "*.deb"))
    if update.returncode != 0 or download is None or download.returncode != 0 or len(got) != 1 \
            or Sha256(got[0]) != Sha256(deb):
        problems.append(f"no download: {update.stderr.strip()} {download.stderr.strip() if download else ''}")
    # Every form of the amd64 index, by name and by hash, changed alike.
    changed = os.path.join(scratch, "apt-changed")
    shutil.copytree(repository, changed)
    index = os.path.join(changed, "apt", "dists", "stable", "main", "binary-amd64")
    for path in glob.glob(os.path.join(index, "Packages*")) + glob.glob(os.path.join(index, "by-hash", "*", "*")):
        with open(path, "ab") as handle:
            handle.write(b"\n")
    Rewrite(changed, repository, changed)
    update, _, _ = AptGet(changed, public, scratch)
    if update.returncode == 0 and "Hash Sum mismatch" not in update.stdout + update.stderr:
        problems.append("a changed Packages index was taken")
    # The Release file signed by another key.
    other = os.path.join(scratch, "apt-other-key")
    shutil.copytree(repository, other)
    Rewrite(other, repository, other)
    suite = os.path.join(other, "apt", "dists", "stable")
    home = tempfile.mkdtemp(dir=scratch)
    environment = dict(os.environ, GNUPGHOME=home)
    Run(["gpg", "--batch", "--import", other_key], env=environment, check=True)
    Run(["gpg", "--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase-file", password_file, "--clearsign",
         "--output", os.path.join(suite, "InRelease"), os.path.join(suite, "Release")], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    update, _, _ = AptGet(other, public, scratch)
    if update.returncode == 0 or "NO_PUBKEY" not in update.stdout + update.stderr:
        problems.append(f"an InRelease signed by another key was taken: {update.returncode} {update.stderr.strip()}")
    return problems


def Rewrite(folder, old, new):
    """Points the source files in folder, which name the repositories at old, at new."""
    for name in ("tarmiq.sources", "tarmiq.repo"):
        path = os.path.join(folder, name)
        text = open(path).read().replace(f"file://{old}", f"file://{new}")
        open(path, "w").write(text)


def Dnf(repository, scratch):
    """Runs dnf download with an install root of its own and the .repo file make_repositories.sh
    wrote as its one repository; gives its result and what it downloaded."""
    root = tempfile.mkdtemp(dir=scratch)
    repositories, download = os.path.join(root, "repos"), os.path.join(root, "download")
    os.makedirs(repositories)
    os.makedirs(download)
    shutil.copy(os.path.join(repository, "tarmiq.repo"), repositories)
    result = Run(["dnf", "-y", f"--installroot={root}/root", f"--setopt=reposdir={repositories}",
                  f"--setopt=cachedir={root}/cache", "--releasever=1", "--forcearch=x86_64", "download",
                  "--destdir", download, "tarmiq"])
    return result, glob.glob(os.path.join(download, "*.rpm"))


def DnfProblems(repository, packages, scratch):
    """dnf reads the repository, checking repomd.xml's signature, and downloads tarmiq as packed;
    it refuses a changed repomd.xml."""
    problems = []
    result, got = Dnf(repository, scratch)
    (rpm,) = glob.glob(os.path.join(packages, "*.x86_64.rpm"))
    if result.returncode != 0 or len(got) != 1 or Sha256(got[0]) != Sha256(rpm):
        problems.append(f"no download: {result.stdout.strip()} {result.stderr.strip()}")
    changed = os.path.join(scratch, "dnf-changed")
    shutil.copytree(repository, changed)
    Rewrite(changed, repository, changed)
    repomd = os.path.join(changed, "rpm", "x86_64", "repodata", "repomd.xml")
    text = open(repomd).read()
    open(repomd, "w").write(text.replace("<revision>", "<revision> ", 1))
    result, got = Dnf(changed, scratch)
    if result.returncode == 0 or got or "signature" not in (result.stdout + result.stderr).lower():
        problems.append(f"a changed repomd.xml was taken: {result.returncode} {result.stderr.strip()[-300:]}")
    return problems


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        keys, packages = os.path.join(scratch, "keys"), os.path.join(scratch, "packages")
        os.mkdir(keys, 0o700)
        password_file = os.path.join(keys, "password")
        with open(password_file, "w") as handle:
            handle.write(PASSWORD + "\n")
        key, public = MakeKey(keys, "fleet", PASSWORD)
        other_key, _ = MakeKey(keys, "stranger", PASSWORD)
        for preset, (architecture, rpm_architecture) in BUILDS.items():
            if BuildSigned(preset, key, password_file, scratch, packages) is None:
                tally.Check(f"{preset}: builds and packs signed", ["failed"])
                return tally.Finish()
            (rpm,) = glob.glob(os.path.join(packages, f"*.{rpm_architecture}.rpm"))
            tally.Check(f"the {rpm_architecture} RPM: rpm -K passes on the public key alone, fails on a changed byte",
                        RpmKeyProblems(rpm, public, scratch))
            tally.Check(f"the {rpm_architecture} RPM: rpmlint finds no error", RpmlintProblems(rpm, public, scratch))
        tally.Check("neither key nor password is in the build or package folders",
                    SecretsFound([os.path.join(scratch, preset) for preset in BUILDS] + [packages], key, scratch))
        repository, again = os.path.join(scratch, "repositories"), os.path.join(scratch, "again")
        problems = MakeRepositories(packages, repository, key, password_file)
        tally.Check("the repositories are made", problems)
        if problems:
            return tally.Finish()
        problems = MakeRepositories(packages, again, key, password_file)
        Rewrite(again, again, repository)
        tally.Check("the same packages and key make the same repositories",
                    problems or [f"differ: {name}" for name in Differences(repository, again)])
        tally.Check("apt takes the apt repository, and refuses a changed index or another key's InRelease",
                    AptProblems(repository, public, other_key, password_file, packages, scratch))
        tally.Check("dnf takes the x86_64 repository, and refuses a changed repomd.xml",
                    DnfProblems(repository, packages, scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
