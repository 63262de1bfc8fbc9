#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks what a Linux fleet trusts, end to end, with throwaway OpenPGP keys made here, each a
certify-only primary with a signing subkey made after the release date, handed over as its
subkeys alone (gpg --export-secret-subkeys): makes a release with release/release.sh into a
scratch folder, with the organisation's key pinned by its fingerprint (a password in its file),
a throwaway code-signing certificate and the repositories' URL, which release.sh checks as it
makes it (the whole folder against the fingerprint, each Windows file's signer); checks that
rpm -K passes on both RPMs against the public key alone, and fails without it and on a changed
byte; that rpmlint finds no error in them; that neither the key nor its password is in the
build or package folders; that the release folder's SHA256SUMS.asc verifies with gpgv against
the tarmiq.asc beside it, whose fingerprint is the pinned one, and fails on a changed
SHA256SUMS; that release/verify_release.sh and the README's download check, run as printed, pass
the release folder and fail forgeries (a second key in tarmiq.asc that signed the sums, a
changed package; the script also an extra or a missing file and an RPM signed by another key);
that the signing scripts stop, saying why, on another key's fingerprint and on an expired
signing subkey; that they sign through a GnuPG home of the organisation's without changing its
keys; and that a signing run killed with SIGKILL leaves no gpg-agent that holds the passphrase.

Then publishes the apt and dnf repositories of those packages (release/make_repositories.sh)
twice at one date, which must give the same bytes, and checks that apt-get in a scratch root of
its own, with the deb822 source the script writes, updates from the apt repository and
downloads tarmiq for amd64 as packed, and refuses a changed Packages index, an InRelease signed
by another key and a Release past its Valid-Until; that dnf, with an install root of its own
given what tarmiq needs of a C library and the .repo file the script writes (gpgcheck and
repo_gpgcheck on), installs tarmiq, and refuses a changed repomd.xml, an unsigned RPM and one
signed by another key; that the packages that set a machine up are clean, hold the pinned key
alone and are published; that the README's install lines, with them and without them, run as
printed in a Debian 11 system and on a machine dnf installs into, install tarmiq, and fail,
installing nothing, on another key (without them, also on the key with another appended); that
readers of the repositories never miss a file their Release or repomd.xml names while they are
published anew, from folders of both architectures and of one; and that an http:// URL is
refused.

Usage: check_repositories.py"""

import collections
import contextlib
import dataclasses
import filecmp
import glob
import hashlib
import os
import re
import shutil
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The harness and the program's checks are in the folder above.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from check_packages import LintianProblems, RpmlintProblems as PackageRpmlintProblems
from check_signing import MakeCertificates
from harness import SOURCE, CheckArguments, FilesHolding, ProcessesWith, ProfileLine, ReleaseEpoch, ReleaseFile, Tally

PASSWORD = "a fleet's own 9c41 passphrase"
# The release configurations, and the architecture each packs for, by Debian's name and RPM's.
BUILDS = {"release": ("amd64", "x86_64"), "release-arm64": ("arm64", "aarch64")}


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


@dataclasses.dataclass(frozen=True)
class Key:
    """A throwaway OpenPGP key: its home, its fingerprint, its subkeys' secrets (the primary's
    left out) and its public part, both armoured, and the signing subkey the organisation
    publishes beside the fingerprint."""
    home: str
    fingerprint: str
    secret: str
    public: str
    signing: str = ""


def Subkeys(listing):
    """The fingerprints of the subkeys a gpg --with-colons listing shows, in its order."""
    return re.findall(r"^sub:[^\n]*\nfpr:+([0-9A-F]{40}):", listing, re.MULTILINE)


def MakeKey(folder, name, password, made_at=None, expiry="never"):
    """Makes a certify-only RSA key in a GnuPG home of its own under folder, and a signing subkey
    that expires after expiry; made_at, a gpg time such as 20261101T000000, makes both then."""
    home = os.path.join(folder, f"{name}-home")
    os.mkdir(home, 0o700)
    environment = dict(os.environ, GNUPGHOME=home)
    gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", password,
           *(["--faked-system-time", made_at + "!"] if made_at else [])]
    Run([*gpg, "--quick-gen-key", f"{name} <{name}@invalid>", "rsa3072", "cert", "never"], env=environment, check=True)
    listing = Run(["gpg", "--batch", "--with-colons", "--list-keys"], env=environment, check=True).stdout
    fingerprint = re.search(r"^fpr:+([0-9A-F]{40}):", listing, re.MULTILINE).group(1)
    Run([*gpg, "--quick-add-key", fingerprint, "rsa3072", "sign", expiry], env=environment, check=True)
    (signing,) = Subkeys(Run(["gpg", "--batch", "--with-colons", "--list-keys"], env=environment, check=True).stdout)
    secret, public = os.path.join(folder, f"{name}.asc"), os.path.join(folder, f"{name}.pub.asc")
    Run([*gpg, "--armor", "--output", secret, "--export-secret-subkeys"], env=environment, check=True)
    Run(["gpg", "--batch", "--armor", "--output", public, "--export"], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    return Key(home, fingerprint, secret, public, signing)


@dataclasses.dataclass(frozen=True)
class Leak:
    """key as it stands after a second signing subkey leaked and was revoked: the key (its
    secrets and public part with the revocation, its published signing subkey still the first),
    the public part as exported before the revocation, the leaked subkey, and the attacker's
    home, which holds that subkey's secret from before its revocation."""
    key: Key
    before: str
    leaked: str
    attacker_home: str


def MakeLeak(folder, key, password):
    """Adds a second signing subkey to a copy of key, exports the public part, then revokes that
    subkey as compromised, as an organisation does once it leaked."""
    home = os.path.join(folder, "leaked-home")
    shutil.copytree(key.home, home, ignore=shutil.ignore_patterns("S.*"))
    environment = dict(os.environ, GNUPGHOME=home)
    gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", password]
    Run([*gpg, "--quick-add-key", key.fingerprint, "rsa3072", "sign", "never"], env=environment, check=True)
    first, leaked = Subkeys(Run(["gpg", "--batch", "--with-colons", "--list-keys"], env=environment, check=True).stdout)
    before = os.path.join(folder, "leaked-before.pub.asc")
    Run(["gpg", "--batch", "--armor", "--output", before, "--export"], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    attacker_home = os.path.join(folder, "attacker-home")
    shutil.copytree(home, attacker_home, ignore=shutil.ignore_patterns("S.*"))
    # revkey on the second subkey: sure, reason 1 (compromised), no description, confirmed.
    Run([*gpg, "--command-fd", "0", "--edit-key", key.fingerprint], input="key 2\nrevkey\ny\n1\n\ny\nsave\n",
        env=environment, check=True)
    listing = Run(["gpg", "--batch", "--with-colons", "--list-keys"], env=environment, check=True).stdout
    if not re.search(rf"^sub:r:[^\n]*\nfpr:+{leaked}:", listing, re.MULTILINE):
        raise RuntimeError(f"the leaked subkey {leaked} was not revoked: {listing}")
    secret, public = os.path.join(folder, "leaked.asc"), os.path.join(folder, "leaked.pub.asc")
    Run([*gpg, "--armor", "--output", secret, "--export-secret-subkeys"], env=environment, check=True)
    Run(["gpg", "--batch", "--armor", "--output", public, "--export"], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    return Leak(Key(home, key.fingerprint, secret, public, first), before, leaked, attacker_home)


def SignedByLeak(folder, leak, password_file):
    """Makes the release folder what an attacker holding the leaked subkey makes of it: its sums
    signed by that subkey, its tarmiq.asc as it was before the revocation."""
    shutil.copy(leak.before, os.path.join(folder, "tarmiq.asc"))
    environment = dict(os.environ, GNUPGHOME=leak.attacker_home)
    Run(["gpg", "--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase-file", password_file,
         "--local-user", leak.leaked + "!", "--armor", "--detach-sign", "--output",
         os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS")], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)


def MakeImpostor(folder, key, password):
    """Makes the forgery a stranger can make of key without any of its secrets: a key of their
    own whose subkey is a copy of key's primary public packet, so that it carries key's
    fingerprint. A copy of the primary's secret does the copying here (gpg adds a subkey only
    from a key its agent holds); the subkey can do nothing, as the stranger could make no
    back-signature for it. Gives the stranger's key, its public block alone as public."""
    home = os.path.join(folder, "impostor-home")
    shutil.copytree(key.home, home, ignore=shutil.ignore_patterns("S.*"))
    environment = dict(os.environ, GNUPGHOME=home)
    gpg = ["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", password]
    listing = Run(["gpg", "--batch", "--with-colons", "--with-keygrip", "--list-keys"], env=environment, check=True).stdout
    created = re.search(rf"^pub:[^:]*:[^:]*:[^:]*:[^:]*:(\d+):.*\nfpr:+{key.fingerprint}:\ngrp:+([0-9A-F]+):",
                        listing, re.MULTILINE)
    # Made before the copy, which a subkey may not predate.
    Run([*gpg, "--faked-system-time", f"{int(created.group(1)) - 60}!", "--quick-gen-key", "Impostor <impostor@invalid>",
         "rsa3072", "sign", "never"], env=environment, check=True)
    listing = Run(["gpg", "--batch", "--with-colons", "--list-keys", "Impostor"], env=environment, check=True).stdout
    impostor = re.search(r"^fpr:+([0-9A-F]{40}):", listing, re.MULTILINE).group(1)
    # addkey, an existing key by its keygrip, every capability toggled off, no expiry: the copy
    # is made at the primary's own creation time, which its fingerprint covers.
    answers = f"addkey\n13\n{created.group(2)}\nS\nE\nQ\n0\nsave\n"
    Run([*gpg, "--expert", "--faked-system-time", created.group(1) + "!", "--command-fd", "0", "--edit-key", impostor],
        input=answers, env=environment, check=True)
    public = os.path.join(folder, "impostor.pub.asc")
    Run(["gpg", "--batch", "--armor", "--output", public, "--export", impostor], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)
    shown = Run(["gpg", "--batch", "--with-colons", "--show-keys", public]).stdout
    if f"fpr:::::::::{key.fingerprint}:" not in shown:
        raise RuntimeError(f"the impostor's key does not carry {key.fingerprint}: {shown}")
    return Key(home, impostor, "", public)


def Revocation(key):
    """Gives key's revocation certificate, as gpg made it with the key."""
    text = open(os.path.join(key.home, "openpgp-revocs.d", key.fingerprint + ".rev")).read()
    return text.replace(":-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----BEGIN PGP PUBLIC KEY BLOCK-----")


def SignWith(key, password_file, *arguments):
    """Runs gpg in key's own home with its password file and the signing arguments given."""
    environment = dict(os.environ, GNUPGHOME=key.home)
    Run(["gpg", "--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase-file", password_file,
         "--local-user", key.fingerprint, *arguments], env=environment, check=True)
    Run(["gpgconf", "--kill", "gpg-agent"], env=environment)


def Release(key, password_file, certificates, build, url):
    """Makes a release with release/release.sh into build, signed with key and with the
    code-signing certificate of certificates (a PKCS#12 file and its password file), for
    repositories at url; gives the release folder, or None when release.sh fails (printing why)."""
    result = Run(["bash", os.path.join(SOURCE, "release", "release.sh"), "--build", build, "-DTARMIQ_TESTS=OFF",
                  f"-DTARMIQ_REPOSITORY_URL={url}",
                  f"-DTARMIQ_OPENPGP_KEY={key.secret}", f"-DTARMIQ_OPENPGP_FINGERPRINT={key.fingerprint}",
                  f"-DTARMIQ_OPENPGP_PASSWORD_FILE={password_file}", f"-DTARMIQ_SIGN_CERT={certificates['sign.p12']}",
                  f"-DTARMIQ_SIGN_PASSWORD_FILE={certificates['password']}"])
    if result.returncode != 0 or "checked" not in result.stdout:
        print(result.stdout[-2000:] + result.stderr[-3000:])
        return None
    return os.path.join(build, "packages")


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
    return [problem for problem in PackageRpmlintProblems(rpm, dict(os.environ, HOME=home), allowed={"no-url-tag"})
            if not problem.startswith("rpmlint: ") or ": E: " in problem]


def SecretsFound(folders, key, scratch):
    """Gives every file in folders that holds the password or a line of the secret key."""
    public = set(open(key.public).read().splitlines())
    lines = [line.encode() for line in open(key.secret).read().splitlines() if len(line) > 40 and line not in public]
    return FilesHolding(folders, [PASSWORD.encode(), *lines], scratch)


# The publication date of the repositories that must repeat.
DATE = ReleaseEpoch()


def MakeRepositories(packages, output, key, password_file, *options):
    result = Run(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret,
                  "--fingerprint", key.fingerprint, "--password-file", password_file, *options, packages, output])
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
    # A machine's own apt configuration is read before any option (this one's turns the
    # Valid-Until check off): the scratch root's apt reads only its own, as a fleet's would.
    os.makedirs(os.path.join(root, "etc/apt/apt.conf.d"))
    open(os.path.join(root, "etc/apt/apt.conf"), "w").close()
    configuration = os.path.join(root, "apt.conf")
    with open(configuration, "w") as handle:
        handle.write(f'Dir "{root}";\nDir::Etc::Main "{root}/etc/apt/apt.conf";\nDir::Etc::Parts "{root}/etc/apt/apt.conf.d";\n')
    environment = dict(os.environ, APT_CONFIG=configuration)
    options = ["-o", f"Dir::State::status={root}/var/lib/dpkg/status", "-o",
               "APT::Architecture=amd64", "-o", "APT::Architectures=amd64", "-o", "Debug::NoLocking=true",
               "-o", "APT::Sandbox::User=root", "-o", "Acquire::Languages=none"]
    update = Run(["apt-get", *options, "update"], env=environment)
    if update.returncode != 0 or not command:
        return update, None, root
    return update, Run(["apt-get", *options, *command], cwd=os.path.join(root, "download"), env=environment), root


def Sha256(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def AptProblems(repository, key, other_key, password_file, packages, scratch):
    """apt-get takes the repository and downloads tarmiq as packed; it refuses a changed Packages
    index, an InRelease signed by another key and a Release past its Valid-Until."""
    public = key.public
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
    SignWith(other_key, password_file, "--clearsign", "--output", os.path.join(suite, "InRelease"),
             os.path.join(suite, "Release"))
    update, _, _ = AptGet(other, public, scratch)
    if update.returncode == 0 or "NO_PUBKEY" not in update.stdout + update.stderr:
        problems.append(f"an InRelease signed by another key was taken: {update.returncode} {update.stderr.strip()}")
    # Published 31 days ago, valid for the default 30.
    stale = os.path.join(scratch, "apt-stale")
    problems += MakeRepositories(packages, stale, key, password_file, "--date", str(int(time.time()) - 31 * 86400))
    update, _, _ = AptGet(stale, public, scratch)
    if update.returncode == 0 or "expired" not in update.stdout + update.stderr:
        problems.append(f"a Release past its Valid-Until was taken: {update.returncode} {update.stderr.strip()}")
    return problems


def Rewrite(folder, old, new):
    """Points the source files in folder, which name the repositories at old, at new."""
    for name in ("tarmiq.sources", "tarmiq.repo"):
        path = os.path.join(folder, name)
        text = open(path).read().replace(f"file://{old}", f"file://{new}")
        open(path, "w").write(text)


def ProviderRpm(rpm, scratch):
    """Builds, into scratch, an RPM that provides what rpm requires of the C library, for an
    install root that has no C library of its own; gives its path."""
    requires = Run(["rpm", "-qp", "--requires", rpm], check=True).stdout.split("\n")
    provides = "".join(f"Provides: {line}\n" for line in requires if line and not line.startswith("rpmlib("))
    top = tempfile.mkdtemp(dir=scratch)
    recipe = os.path.join(top, "provider")
    with open(recipe, "w") as handle:
        handle.write("Name: tarmiq-test-base\nVersion: 1\nRelease: 1\nSummary: a C library's name only\n"
                     f"License: MIT\nBuildArch: x86_64\n{provides}%description\nFor a scratch root.\n%files\n")
    Run(["rpmbuild", "-bb", "--define", f"_topdir {top}", recipe], check=True)
    (built,) = glob.glob(os.path.join(top, "RPMS", "*", "*.rpm"))
    return built


def DnfInstall(repository, provider, scratch):
    """Runs dnf install tarmiq in an install root of its own, which holds provider alone, with
    the .repo file make_repositories.sh wrote as its one repository, its key the one the
    repository serves; gives its result and whether the program was installed."""
    root = tempfile.mkdtemp(dir=scratch)
    installroot, repositories = os.path.join(root, "root"), os.path.join(root, "repos")
    os.makedirs(repositories)
    shutil.copy(os.path.join(repository, "tarmiq.repo"), repositories)
    Run(["rpm", "--root", installroot, "--initdb"], check=True)
    Run(["rpm", "--root", installroot, "--install", "--nosignature", provider], check=True)
    result = Run(["dnf", "-y", f"--installroot={installroot}", f"--setopt=reposdir={repositories}",
                  f"--setopt=cachedir={root}/cache", "--releasever=1", "--forcearch=x86_64", "--noplugins",
                  f"--setopt=tarmiq.gpgkey=file://{repository}/rpm/RPM-GPG-KEY-tarmiq", "install", "tarmiq"])
    return result, os.path.isfile(os.path.join(installroot, "usr", "bin", "tarmiq"))


def Republished(repository, scratch, name, key, password_file, change_rpm):
    """Copies the repositories to scratch/name with change_rpm(path) applied to the x86_64 RPM,
    whose repodata is then made anew and signed with key, as a publisher would; gives the copy."""
    copy = os.path.join(scratch, name)
    shutil.copytree(repository, copy)
    Rewrite(copy, repository, copy)
    folder = os.path.join(copy, "rpm", "x86_64")
    (rpm,) = glob.glob(os.path.join(folder, "*.x86_64.rpm"))
    change_rpm(rpm)
    shutil.rmtree(os.path.join(folder, "repodata"))
    Run(["createrepo_c", "--quiet", "--no-database", folder], check=True)
    SignWith(key, password_file, "--armor", "--detach-sign", "--output",
             os.path.join(folder, "repodata", "repomd.xml.asc"), os.path.join(folder, "repodata", "repomd.xml"))
    return copy


def DnfProblems(repository, packages, key, other_key, password_file, scratch):
    """dnf, checking repomd.xml's signature and each package's, installs tarmiq into a scratch
    root; it refuses a changed repomd.xml, an unsigned RPM and one signed by another key."""
    problems = []
    (rpm,) = glob.glob(os.path.join(packages, "*.x86_64.rpm"))
    provider = ProviderRpm(rpm, scratch)
    result, installed = DnfInstall(repository, provider, scratch)
    if result.returncode != 0 or not installed:
        problems.append(f"not installed: {result.stdout.strip()[-500:]} {result.stderr.strip()[-500:]}")
    changed = os.path.join(scratch, "dnf-changed")
    shutil.copytree(repository, changed)
    Rewrite(changed, repository, changed)
    repomd = os.path.join(changed, "rpm", "x86_64", "repodata", "repomd.xml")
    text = open(repomd).read()
    open(repomd, "w").write(text.replace("<revision>", "<revision> ", 1))
    result, installed = DnfInstall(changed, provider, scratch)
    if result.returncode == 0 or installed or "signature" not in (result.stdout + result.stderr).lower():
        problems.append(f"a changed repomd.xml was taken: {result.returncode} {result.stderr.strip()[-300:]}")
    sign_rpm = os.path.join(SOURCE, "release", "sign_rpm.sh")
    for name, change in (
            ("unsigned", lambda path: Run(["rpmsign", "--delsign", path], check=True)),
            ("signed by another key", lambda path: Run(["bash", sign_rpm, "--fingerprint", other_key.fingerprint, "--key",
                                                        other_key.secret, "--password-file", password_file,
                                                        "--epoch", str(DATE), path], check=True))):
        copy = Republished(repository, scratch, "dnf-" + name.replace(" ", "-"), key, password_file, change)
        result, installed = DnfInstall(copy, provider, scratch)
        said = (result.stdout + result.stderr).lower()
        if result.returncode == 0 or installed or not ("gpg" in said or "signed" in said):
            problems.append(f"an RPM {name} was installed: {result.returncode} {result.stderr.strip()[-300:]}")
    return problems


def ReadmeInstall(start, manager):
    """Gives the README's install block under "## Install" that starts with start and runs
    manager (apt-get or dnf)."""
    readme = open(os.path.join(SOURCE, "README.md")).read()
    begin = readme.index("## Install")
    section = readme[begin:readme.index("\n## ", begin)]
    blocks = [block for block in re.findall(r"```sh\n(.*?)```", section, re.DOTALL)
              if block.startswith(start) and f"{manager} install -y tarmiq" in block]
    return blocks[0] if blocks else None


def ReadmeUninstallLines(key):
    """Gives the README's uninstall lines for apt and for dnf, key's fingerprint filled in, or None."""
    readme = " ".join(open(os.path.join(SOURCE, "README.md")).read().split()).replace("FINGERPRINT", key.fingerprint)
    removal = re.search(r"Uninstall with `(apt-get [^`]*)` or `(dnf [^`]*)`", readme)
    return removal.groups() if removal else None


def ReadmeManualSteps(key, url):
    """Gives the README's install steps without a setup package, for apt and for dnf, with key's
    fingerprint and the URL filled in, by manager; a manager whose steps it lacks is missing."""
    blocks = {manager: ReadmeInstall("fingerprint=FINGERPRINT signing=", manager) for manager in ("apt-get", "dnf")}
    return {manager: block.replace("FINGERPRINT", key.fingerprint).replace("SIGNING_KEYS", key.signing)
            .replace("https://packages.example.org/tarmiq", url)
            for manager, block in blocks.items()
            if block and "url=https://packages.example.org/tarmiq\n" in block}


def LinuxPackageLines(key):
    """Gives docs/linux.md's install and remove lines for each package file, and SUSE's (or None),
    with key's fingerprint filled in when a key is given."""
    text = open(os.path.join(SOURCE, "docs", "linux.md")).read()
    if key:
        text = text.replace("FINGERPRINT", key.fingerprint)
    # A Markdown table writes a pipe inside a cell as "\|".
    cell = r"`((?:[^`\\]|\\.)*)`"
    rows = [tuple(part.replace("\\|", "|") for part in row)
            for row in re.findall(rf"^\| [^|]* \| {cell} \| {cell} \| {cell} \|$", text, re.MULTILINE)]
    suse = re.search(rf"^\| SUSE[^|]* \| [^|]* \| {cell} \| {cell} \|$", text, re.MULTILINE)
    return ({package: (install, remove) for package, install, remove in rows},
            tuple(part.replace("\\|", "|") for part in suse.groups()) if suse else None)


def KeyFingerprints(path):
    """Gives the fingerprints of the primary keys the key file at path holds."""
    shown = Run(["gpg", "--batch", "--with-colons", "--show-keys", path]).stdout.splitlines()
    return [line.split(":")[9] for index, line in enumerate(shown)
            if line.startswith("fpr:") and index > 0 and shown[index - 1].startswith("pub:")]


def SetupPackageProblems(packages, repository, url, key, scratch):
    """The packages that set a machine up: lintian and rpmlint find nothing wrong; each holds the
    pinned key alone and names the repositories at url, apt's by the keyring it installs, dnf's
    by the key file it installs; the RPM is signed by the key; both are published in the
    repositories, for every architecture."""
    problems = []
    debs = [path for path in [os.path.join(packages, ReleaseFile(kind="apt-setup"))] if os.path.isfile(path)]
    rpms = [path for path in [os.path.join(packages, ReleaseFile(kind="dnf-setup"))] if os.path.isfile(path)]
    if len(debs) != 1 or len(rpms) != 1:
        return [f"the release lacks {ReleaseFile(kind='apt-setup')} or {ReleaseFile(kind='dnf-setup')}"]
    problems += LintianProblems(debs[0])
    problems += RpmlintProblems(rpms[0], key.public, scratch)
    problems += RpmKeyProblems(rpms[0], key.public, scratch)
    unpacked = tempfile.mkdtemp(dir=scratch)
    Run(["dpkg-deb", "-x", debs[0], unpacked], check=True)
    Run(["sh", "-c", 'rpm2cpio "$1" | cpio -idm --quiet', "sh", rpms[0]], cwd=unpacked, check=True)
    for path in ("etc/apt/keyrings/tarmiq-archive-keyring.gpg", "etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq"):
        if KeyFingerprints(os.path.join(unpacked, path)) != [key.fingerprint]:
            problems.append(f"{path} holds {KeyFingerprints(os.path.join(unpacked, path))}, not the key alone")
    sources = open(os.path.join(unpacked, "etc/apt/sources.list.d/tarmiq.sources")).read()
    repo = open(os.path.join(unpacked, "etc/yum.repos.d/tarmiq.repo")).read()
    if f"URIs: {url}/apt\n" not in sources or "Signed-By: /etc/apt/keyrings/tarmiq-archive-keyring.gpg\n" not in sources:
        problems.append(f"tarmiq.sources: {sources!r}")
    if repo != open(os.path.join(repository, "tarmiq.repo")).read():
        problems.append(f"tarmiq.repo is not the one the repositories serve: {repo!r}")
    for architecture, rpm_architecture in BUILDS.values():
        index = open(os.path.join(repository, "apt", "dists", "stable", "main", f"binary-{architecture}", "Packages")).read()
        if "Package: tarmiq-apt-source\n" not in index:
            problems.append(f"the {architecture} index does not list tarmiq-apt-source")
        if not os.path.isfile(os.path.join(repository, "rpm", rpm_architecture, os.path.basename(rpms[0]))):
            problems.append(f"the {rpm_architecture} repository does not hold the release RPM")
    return problems


# Inside a UTS, mount and network namespace: lays a scratch layer ($3) over the Debian 11
# system $1, names the machine in its /etc/hosts, serves the repositories $2 (if any) at the
# path $4 their URL names, leaves the system no other source, puts the package $5 (if any) in /root
# and runs the command $6 there with the shell $7, as root of that system. On a machine of a
# DHCP fleet ($8 "dhcp"), /etc/hosts is the installer's instead, with the host name on
# 127.0.1.1, and the interfaces hold addresses of a DHCP range, the first interface two of them.
DEBIAN_MACHINE = r"""
set -e
# A machine's own folders as its installer makes them, whatever umask the test was given: apt's
# sandbox user must reach the repository's mount point.
umask 022
mkdir "$3/upper" "$3/work" "$3/merged"
mount -t overlay overlay -o "lowerdir=$1,upperdir=$3/upper,workdir=$3/work" "$3/merged"
hostname fleet-machine
if [ "$8" = dhcp ]; then
  ip link set lo up
  ip link add eth0 type veth peer name peer0
  ip link add eth1 type veth peer name peer1
  for link in eth0 peer0 eth1 peer1; do ip link set "$link" up; done
  # The higher address first: the lower one still comes first in the answer.
  ip address add 192.168.77.99/24 dev eth0
  ip address add 192.168.77.23/24 dev eth0
  ip address add 10.20.30.40/24 dev eth1
  printf '127.0.0.1\tlocalhost\n127.0.1.1\tfleet-machine\n' >"$3/merged/etc/hosts"
  : >"$3/merged/etc/resolv.conf"
else
  printf '192.0.2.10 fleet-machine\n' >"$3/merged/etc/hosts"
  printf 'hosts: files\n' >"$3/merged/etc/nsswitch.conf"
fi
if [ -n "$2" ]; then
  mkdir -p "$3/merged$4"
  mount --bind "$2" "$3/merged$4"
fi
: >"$3/merged/etc/apt/sources.list"
[ -z "$5" ] || cp "$5" "$3/merged/root/"
exec chroot "$3/merged" "$7" -c "cd /root && $6"
"""


def DebianMachine(block, served, repository, scratch, package="", shell="/bin/sh", after="", dhcp=False):
    """Runs block, then tarmiq, then the commands after, by shell as root of a Debian 11 system
    whose one source is the repositories at their path (served from the folder served), with
    package in its working folder; gives the result, whether tarmiq was installed and answered,
    and the system's changed files."""
    layer = tempfile.mkdtemp(dir=scratch)
    result = Run(["unshare", "--uts", "--mount", "--net", "sh", "-c", DEBIAN_MACHINE, "sh",
                  os.path.join(SOURCE, "build", "debian11"), served or "", layer, repository or "", package,
                  f"{block}\n/usr/bin/tarmiq 192.0.2.255 255.255.255.0 && echo matched\n{after}", shell,
                  "dhcp" if dhcp else ""])
    return result, "192.0.2.0\nmatched\n" in result.stdout, os.path.join(layer, "upper")


# Inside a mount namespace: lays the scratch layer $1 over /etc, serves the repositories $2 (if
# any) at the path $3 their URL names, and runs the command $4 by sh in the folder $5, whose bin
# holds the package tools that act on the machine's install root.
RPM_MACHINE = r"""
set -e
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/upper,workdir=$1/work" /etc
[ -z "$2" ] || mount --bind "$2" "$3"
cd "$5"
PATH=$5/bin:$PATH exec sh -c "$4"
"""

# The tools each kind of machine runs, and the options that make each act on the install root.
RPM_TOOLS = {
    "dnf": {"dnf": "--installroot={root} --setopt=cachedir={root}/cache --releasever=1 --forcearch=x86_64 --noplugins",
            "rpm": "--root {root}"},
    "zypper": {"rpm": "--root {root}", "zypper": "--root {root}"},
}

MachineRun = collections.namedtuple("MachineRun", "result installed root etc")


def RpmMachine(manager, block, served, repository, provider, scratch, files=(), after="", pki_in_root=False,
               repos_in_root=False):
    """Runs block by sh as root of a machine that manager (dnf, or zypper as on SUSE) installs
    into: the tools first on PATH act on an install root that holds provider alone, in a mount
    namespace whose /etc is a scratch layer over this one's (a dnf machine's with the
    /etc/yum.repos.d every one has); the repositories at their path (if any) are served from the
    folder served, and files are in the working folder; then runs the commands after. dnf reads a
    key by the path the .repo file names, on this machine: with pki_in_root, /etc/pki is the
    install root's, where the setup RPM puts the key; with repos_in_root, /etc/yum.repos.d is the
    install root's too, where it puts the .repo file. Gives the result, whether tarmiq was
    installed after block, the install root and the /etc layer's changes."""
    machine = tempfile.mkdtemp(dir=scratch)
    root, etc = os.path.join(machine, "root"), os.path.join(machine, "etc", "upper")
    for folder in ("bin", "etc/work", "etc/upper/yum.repos.d" if manager == "dnf" and not repos_in_root else "etc/upper"):
        os.makedirs(os.path.join(machine, folder))
    if pki_in_root:
        os.makedirs(os.path.join(root, "etc", "pki"))
        os.symlink(os.path.join(root, "etc", "pki"), os.path.join(etc, "pki"))
    if repos_in_root:
        os.makedirs(os.path.join(root, "etc", "yum.repos.d"))
        os.symlink(os.path.join(root, "etc", "yum.repos.d"), os.path.join(etc, "yum.repos.d"))
    for path in files:
        shutil.copy(path, machine)
    Run(["rpm", "--root", root, "--initdb"], check=True)
    Run(["rpm", "--root", root, "--install", "--nosignature", provider], check=True)
    for program, options in RPM_TOOLS[manager].items():
        with open(os.path.join(machine, "bin", program), "w") as handle:
            handle.write(f'#!/bin/sh\nexec /usr/bin/{program} {options.format(root=shlex.quote(root))} "$@"\n')
        os.chmod(os.path.join(machine, "bin", program), 0o755)
    program = shlex.quote(os.path.join(root, "usr", "bin", "tarmiq"))
    result = Run(["unshare", "--mount", "sh", "-c", RPM_MACHINE, "sh", os.path.dirname(etc), served or "",
                  repository or "", f"{block}\n[ -f {program} ] && echo installed\n{after}", machine])
    return MachineRun(result, "\ninstalled\n" in "\n" + result.stdout, root, etc)


def Said(result):
    return repr((result.stdout + result.stderr)[-600:])


def SetupInstallProblems(repository, packages, key, other_key, password_file, scratch):
    """The README's install lines with the setup packages, run as printed: apt's by sh as root of
    a Debian 11 system installs tarmiq, which runs; dnf's, on a machine dnf installs into, with
    gpgcheck and repo_gpgcheck; the README's uninstall after each leaves nothing of tarmiq's,
    its source or its key, in rpm's database neither; after "apt-get remove" of the setup package
    (not purge) apt-get update still works; each fails and installs nothing when the repository is signed by
    another key."""
    apt, dnf = ReadmeInstall("apt-get install -y ./", "apt-get"), ReadmeInstall("dnf install -y ./", "dnf")
    removal = ReadmeUninstallLines(key)
    if apt is None or dnf is None or removal is None:
        return ["the README shows no install line with a setup package for apt or for dnf, or no uninstall"]
    # What each leaves after its uninstall, which must be nothing of tarmiq's.
    apt_files = "/usr/bin/tarmiq /etc/apt/sources.list.d/tarmiq.sources /etc/apt/keyrings/tarmiq-archive-keyring.gpg"
    apt_after = f'{removal[0]} && for file in {apt_files}; do [ ! -e "$file" ] || exit 1; done && echo removed'
    dnf_after = f"{removal[1]} && echo removed"
    deb, release = (os.path.join(packages, ReleaseFile(kind=kind)) for kind in ("apt-setup", "dnf-setup"))
    provider = ProviderRpm(os.path.join(packages, ReleaseFile(kind="rpm", platform="linux-amd64")), scratch)
    apt_other = os.path.join(scratch, "setup-other-key")
    shutil.copytree(repository, apt_other)
    suite = os.path.join(apt_other, "apt", "dists", "stable")
    SignWith(other_key, password_file, "--clearsign", "--output", os.path.join(suite, "InRelease"),
             os.path.join(suite, "Release"))
    dnf_other = Republished(repository, scratch, "setup-other-key-dnf", other_key, password_file, lambda path: None)
    problems = []
    # "apt-get remove" of the setup package keeps its source with its key: apt goes on reading.
    # Without its key apt-get update still exits 0, with "Err:" and a NO_PUBKEY warning.
    removed = ('apt-get remove -y -q tarmiq-apt-source >/dev/null && said=$(apt-get update 2>&1) && '
               'printf "%s\\n" "$said" && case $said in *Err:* | *"W: "* | *"E: "*) ;; *) echo updated ;; esac')
    result, ran, _ = DebianMachine(apt, repository, repository, scratch, deb, after=removed)
    if not (result.returncode == 0 and ran and result.stdout.endswith("\nupdated\n")):
        problems.append(f"apt-get update after apt-get remove of the setup package: status {result.returncode}, "
                        f"{Said(result)}")
    for name, served, good in (("the repository", repository, True), ("another key's InRelease", apt_other, False)):
        result, ran, upper = DebianMachine(apt, served, repository, scratch, deb, after=apt_after if good else "")
        if good and not (result.returncode == 0 and ran and result.stdout.endswith("\nremoved\n")):
            problems.append(f"apt, {name}: status {result.returncode}, {Said(result)}")
        installed = os.path.lexists(os.path.join(upper, "usr", "bin", "tarmiq"))
        if not good and (result.returncode == 0 or ran or installed or "NO_PUBKEY" not in result.stdout + result.stderr):
            problems.append(f"apt, {name} was taken: status {result.returncode}, {Said(result)}")
    for name, served, good in (("the repository", repository, True), ("another key's repomd.xml", dnf_other, False)):
        result, installed, root, _ = RpmMachine("dnf", dnf, served, repository, provider, scratch, [release],
                                                after=dnf_after if good else "", pki_in_root=True)
        left = [path for path in ("usr/bin/tarmiq", "etc/yum.repos.d/tarmiq.repo", "etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq")
                if good and os.path.lexists(os.path.join(root, path))]
        # The key rpm imported goes too: a key left would still pass any package it signed.
        keys = Run(["rpm", "--root", root, "-q", "gpg-pubkey"]).stdout.split()
        left += [key_left for key_left in keys if good and key_left.startswith("gpg-pubkey-")]
        if installed != good or (result.returncode == 0) != good or left or \
                (good and not result.stdout.endswith("\nremoved\n")):
            problems.append(f"dnf, {name}: status {result.returncode}, installed {installed}, left {left}, {Said(result)}")
    return problems


def RouteChangeProblems(repository, packages, key, scratch):
    """A machine moves between the README's manual steps and the setup package, both ways, with
    no prompt, and then updates and installs tarmiq: the setup package over the manual steps, and
    the manual steps after the README's uninstall; apt's in a Debian 11 system, dnf's on a
    machine whose /etc/yum.repos.d and /etc/pki are the install root's, where the setup RPM puts
    them too."""
    manual = ReadmeManualSteps(key, "file://" + repository)
    setup = {"apt-get": ReadmeInstall("apt-get install -y ./", "apt-get"), "dnf": ReadmeInstall("dnf install -y ./", "dnf")}
    removal = ReadmeUninstallLines(key)
    if len(manual) != 2 or None in setup.values() or removal is None:
        return ["the README shows no manual steps, setup package line or uninstall for apt and dnf"]
    deb, release = (os.path.join(packages, ReleaseFile(kind=kind)) for kind in ("apt-setup", "dnf-setup"))
    problems = []
    # Either way ends in a working update and install, which the commands after check.
    again = "apt-get update -q && apt-get install -y -q tarmiq >/dev/null && echo again"
    for name, block in (("the setup package over the manual steps", f"{manual['apt-get']}{setup['apt-get']}"),
                        ("the manual steps after the README's uninstall",
                         f"{setup['apt-get']}{removal[0]} >/dev/null\n{manual['apt-get']}")):
        result, ran, upper = DebianMachine(block, repository, repository, scratch, deb, after=again)
        prompted = "conffile" in result.stdout + result.stderr
        if result.returncode != 0 or not ran or not result.stdout.endswith("\nagain\n") or prompted:
            problems.append(f"apt, {name}: status {result.returncode}, {Said(result)}")
    provider = ProviderRpm(os.path.join(packages, ReleaseFile(kind="rpm", platform="linux-amd64")), scratch)
    for name, block in (("the setup package over the manual steps", f"{manual['dnf']}{setup['dnf']}"),
                        ("the manual steps after the README's uninstall",
                         f"{setup['dnf']}{removal[1]} >/dev/null\n{manual['dnf']}")):
        result, installed, root, _ = RpmMachine("dnf", block, repository, repository, provider, scratch, [release],
                                                after="dnf install -y -q tarmiq >/dev/null && echo again",
                                                pki_in_root=True, repos_in_root=True)
        if result.returncode != 0 or not installed or not result.stdout.endswith("\nagain\n"):
            problems.append(f"dnf, {name}: status {result.returncode}, {Said(result)}")
    return problems


def ServerTrustedSources(repository, other_key, password_file, scratch):
    """A server that holds neither key but controls what it serves: the genuine key, metadata and
    packages of its own signed by another key, and a tarmiq.sources and tarmiq.repo that trust
    anything (Trusted: yes, gpgcheck=0); gives the copy."""
    served = Republished(repository, scratch, "trusting-sources", other_key, password_file,
                         lambda path: Run(["rpmsign", "--delsign", path], check=True))
    suite = os.path.join(served, "apt", "dists", "stable")
    SignWith(other_key, password_file, "--clearsign", "--output", os.path.join(suite, "InRelease"),
             os.path.join(suite, "Release"))
    os.remove(os.path.join(suite, "Release.gpg"))
    with open(os.path.join(served, "tarmiq.sources"), "a") as handle:
        handle.write("Trusted: yes\n")
    repo = os.path.join(served, "tarmiq.repo")
    text = open(repo).read().replace("gpgcheck=1\n", "gpgcheck=0\n")
    open(repo, "w").write(text)
    return served


def ManualInstallProblems(repository, packages, key, other_key, impostor, password_file, scratch):
    """The README's install steps without a setup package, run as printed with the fingerprint
    and URL filled in: apt's by dash and bash as root of a Debian 11 system, dnf's on a machine
    dnf installs into, SUSE's (the dnf block's check, then the README's zypper line) with rpm and
    zypper acting on an install root; each installs tarmiq from the repository serving the key, and fails,
    with neither the key nor tarmiq installed, when the repository serves the other key, its
    key with the other appended, with an impostor's key that carries its fingerprint (after it
    and before it), or with its revocation; and they install nothing of a server's own that
    serves the genuine key beside source files that trust anything (ServerTrustedSources)."""
    blocks = ReadmeManualSteps(key, "file://" + repository)
    if len(blocks) != 2:
        return [f"the README shows no install steps for apt and dnf that fill in the fingerprint and URL: {blocks}"]
    # SUSE's steps: the dnf block's, its last three lines given by the README's sentence.
    readme = " ".join(open(os.path.join(SOURCE, "README.md")).read().split())
    suse = re.search(r"on SUSE, its last three lines become `(rpm --import [^`]*)`", readme)
    if suse is None:
        return ["the README gives no steps for SUSE"]
    blocks["zypper"] = "".join(blocks["dnf"].splitlines(keepends=True)[:-3]) + "  " + suse.group(1) + "\n"
    served_key = open(os.path.join(repository, "apt", "tarmiq.asc")).read()
    other = open(other_key.public).read()
    provider = ProviderRpm(glob.glob(os.path.join(packages, "*.x86_64.rpm"))[0], scratch)
    problems = []
    forged = open(impostor.public).read()
    for name, served_key_text, good in (("the repository's key", None, True), ("the other key", other, False),
                                        ("its key with the other appended", served_key + other, False),
                                        ("an impostor's key after it", served_key + forged, False),
                                        ("an impostor's key before it", forged + served_key, False),
                                        ("its key revoked", served_key + Revocation(key), False)):
        served = repository
        if served_key_text:
            served = tempfile.mkdtemp(dir=scratch)
            shutil.copytree(repository, served, dirs_exist_ok=True)
            for path in ("apt/tarmiq.asc", "rpm/RPM-GPG-KEY-tarmiq"):
                with open(os.path.join(served, path), "w") as handle:
                    handle.write(served_key_text)
        for shell in ("/bin/sh", "/bin/bash") if good else ("/bin/sh",):
            result, ran, upper = DebianMachine(blocks["apt-get"], served, repository, scratch, shell=shell)
            placed = os.path.exists(os.path.join(upper, "etc", "apt", "keyrings", "tarmiq.asc"))
            if (result.returncode == 0 and ran and placed) != good or (not good and placed):
                problems.append(f"apt under {shell}, {name}: status {result.returncode}, the key "
                                f"{'placed' if placed else 'not placed'}, {Said(result)}")
        result, installed, _, etc = RpmMachine("dnf", blocks["dnf"], served, repository, provider, scratch)
        placed = os.path.exists(os.path.join(etc, "pki", "rpm-gpg", "RPM-GPG-KEY-tarmiq"))
        if (result.returncode == 0 and installed and placed) != good or (not good and placed):
            problems.append(f"dnf, {name}: status {result.returncode}, the key "
                            f"{'placed' if placed else 'not placed'}, {Said(result)}")
        result, installed, root, _ = RpmMachine("zypper", blocks["zypper"], served, repository, provider, scratch)
        imported = "gpg-pubkey" in Run(["rpm", "--root", root, "-qa"]).stdout
        if (result.returncode == 0 and installed and imported) != good or (not good and imported):
            problems.append(f"zypper, {name}: status {result.returncode}, the key "
                            f"{'imported' if imported else 'not imported'}, {Said(result)}")
    served = ServerTrustedSources(repository, other_key, password_file, scratch)
    result, ran, upper = DebianMachine(blocks["apt-get"], served, repository, scratch)
    if result.returncode == 0 or ran or os.path.lexists(os.path.join(upper, "usr", "bin", "tarmiq")):
        problems.append(f"apt installed from a server whose source file trusts anything: status {result.returncode}, "
                        f"{Said(result)}")
    for manager in ("dnf", "zypper"):
        result, installed, _, _ = RpmMachine(manager, blocks[manager], served, repository, provider, scratch)
        if result.returncode == 0 or installed:
            problems.append(f"{manager} installed from a server whose .repo file checks nothing: "
                            f"status {result.returncode}, {Said(result)}")
    return problems


def LocalPackageProblems(packages, key, scratch):
    """docs/linux.md's install and remove lines for the amd64 Debian package and the x86_64 RPM,
    run as printed in the release folder, the fingerprint filled in: in a Debian 11 system, on a
    machine dnf installs into, and on a SUSE machine; tarmiq is installed between them and gone
    after, and on SUSE the key rpm imported too."""
    lines, suse = LinuxPackageLines(key)
    deb, rpm = ReleaseFile(platform="linux-amd64", kind="deb"), ReleaseFile(platform="linux-amd64", kind="rpm")
    if deb not in lines or rpm not in lines or suse is None:
        return [f"docs/linux.md gives no install line for {deb}, {rpm} or SUSE: {lines}"]
    problems = []
    install, remove = lines[deb]
    result, ran, _ = DebianMachine(install, None, None, scratch, os.path.join(packages, deb),
                                   after=f"{remove} && [ ! -e /usr/bin/tarmiq ] && echo removed")
    if result.returncode != 0 or not ran or not result.stdout.endswith("\nremoved\n"):
        problems.append(f"{deb}: status {result.returncode}, {Said(result)}")
    provider = ProviderRpm(os.path.join(packages, rpm), scratch)
    for manager, (install, remove), files in (
            ("dnf", lines[rpm], [os.path.join(packages, rpm)]),
            ("zypper", suse,
             [os.path.join(packages, rpm), os.path.join(packages, "tarmiq.asc")])):
        result, installed, root, _ = RpmMachine(manager, install, None, None, provider, scratch, files,
                                                after=f"{remove} && echo removed")
        keys = Run(["rpm", "--root", root, "-q", "gpg-pubkey"]).stdout.split() if manager == "zypper" else []
        if result.returncode != 0 or not installed or not result.stdout.endswith("\nremoved\n") \
                or os.path.lexists(os.path.join(root, "usr", "bin", "tarmiq")) or \
                any(name.startswith("gpg-pubkey-") for name in keys):
            problems.append(f"{rpm} with {manager}: status {result.returncode}, {Said(result)}")
    return problems


# What minimal images leave out, as Debian's container and cloud images set dpkg up.
MINIMAL_EXCLUDES = ("path-exclude=/usr/share/doc/*\\npath-include=/usr/share/doc/*/copyright\\n"
                    "path-exclude=/usr/share/man/*\\npath-exclude=/usr/share/locale/*\\n")


def MinimalImageProblems(packages, scratch):
    """docs/samples.md's login line works on a minimal image: in a Debian 11 system whose dpkg
    leaves the documentation out, with the Debian package installed by docs/linux.md's line, the
    line run as printed (with this system's subnet) makes a login (sh -l) run the sample on a
    match, and with another subnet on a miss, and go on; and the RPM, installed with
    rpm --excludedocs, holds the sample, which runs on a match."""
    line = ProfileLine()
    deb, rpm = ReleaseFile(platform="linux-amd64", kind="deb"), ReleaseFile(platform="linux-amd64", kind="rpm")
    install = LinuxPackageLines(None)[0].get(deb)
    if line is None or "172.1.1.255" not in line or install is None:
        return ["docs/samples.md gives no /etc/profile.d line for 172.1.1.255, or docs/linux.md no install line"]
    login = "sh -l -c 'echo logged in'"
    block = f"mkdir -p /etc/dpkg/dpkg.cfg.d && printf '{MINIMAL_EXCLUDES}' >/etc/dpkg/dpkg.cfg.d/excludes\n{install[0]}"
    after = "\n".join(["[ -x /usr/libexec/tarmiq/logon.sh ] && [ ! -e /usr/share/doc/tarmiq/changelog.gz ] && echo excluded",
                       line.replace("172.1.1.255", "192.0.2.255"), login,
                       line.replace("172.1.1.255", "198.51.100.255"), login])
    problems = []
    result, ran, _ = DebianMachine(block, None, None, scratch, os.path.join(packages, deb), after=after)
    expected = ("\nexcluded\nlogon: on 192.0.2.255, network 192.0.2.0\nlogged in\n"
                "logon: not on 198.51.100.255: 192.0.2.0\nlogged in\n")
    if result.returncode != 0 or not ran or not result.stdout.endswith(expected) or "logon.sh" in result.stderr:
        problems.append(f"Debian 11 with dpkg's excludes: status {result.returncode}, {Said(result)}")
    # rpm acts on an install root here: the sample is run from there, on this machine's name.
    provider = ProviderRpm(os.path.join(packages, rpm), scratch)
    block = (f"rpm -i --excludedocs --nosignature ./{rpm}\n"
             "printf '127.0.0.1 localhost\\n192.0.2.10 %s\\n' \"$(hostname)\" >/etc/hosts")
    after = ('[ ! -e root/usr/share/doc/tarmiq/changelog.gz ] && PATH=$PWD/root/usr/bin:$PATH '
             'sh root/usr/libexec/tarmiq/logon.sh 192.0.2.255')
    result, installed, _, _ = RpmMachine("dnf", block, None, None, provider, scratch, [os.path.join(packages, rpm)],
                                         after=after)
    if result.returncode != 0 or not installed or not result.stdout.endswith("\nlogon: on 192.0.2.255, network 192.0.2.0\n"):
        problems.append(f"rpm --excludedocs: status {result.returncode}, {Said(result)}")
    return problems


def DhcpRecipeProblems(packages, scratch):
    """docs/linux.md's recipe for DHCP fleets, run as printed as root of a Debian 11 system with
    the stock 127.0.1.1 line, whose interfaces hold addresses of a DHCP range: before it tarmiq
    sees 127.0.1.1; after it, the first interface's lowest address (added after a higher one),
    which then matches its subnet (status 0) and misses another (status 1). The recipe's package comes from a folder served as
    the system's one apt source, as the Debian archive gave it."""
    text = open(os.path.join(SOURCE, "docs", "linux.md")).read()
    section = text[text.find("## A fleet on DHCP"):]
    recipe = re.search(r"```sh\n(.*?)```", section, re.DOTALL)
    cached = glob.glob(os.path.join(SOURCE, "build", "debian11", "var", "cache", "apt", "archives",
                                    "libnss-myhostname_*.deb"))
    if recipe is None or len(cached) != 1:
        return [f"docs/linux.md gives no recipe for DHCP fleets, or the Debian 11 system holds {cached}"]
    source = tempfile.mkdtemp(dir=scratch)
    shutil.copy(cached[0], source)
    with open(os.path.join(source, "Packages"), "w") as handle:
        subprocess.run(["apt-ftparchive", "packages", "."], cwd=source, check=True, stdout=handle)
    deb = ReleaseFile(platform="linux-amd64", kind="deb")
    block = "\n".join(["echo 'deb [trusted=yes] file:/srv/local ./' >/etc/apt/sources.list",
                       f"dpkg -i ./{deb} >/dev/null", "tarmiq 0 255.255.255.255", recipe.group(1).strip(),
                       "tarmiq 0 255.255.255.255",
                       'tarmiq 192.168.77.255; echo "status $?"', 'tarmiq 127.0.1.255; echo "status $?"'])
    # The machine's own check after the block (192.0.2.255, a miss here) prints one line more.
    result, _, _ = DebianMachine(block, source, "/srv/local", scratch, os.path.join(packages, deb), after="true",
                                 dhcp=True)
    lines = [line for line in result.stdout.splitlines() if re.fullmatch(r"[\d.]+|status \d+", line)]
    if result.returncode != 0 or lines[:4] != ["127.0.1.1", "192.168.77.23", "status 0", "status 1"]:
        return [f"status {result.returncode}, {lines}, {Said(result)}"]
    return []


def ForeignSignatureProblems(key, password_file, certificates, build, url, scratch):
    """A Windows program signed anew, after its build, by another certificate of the same CA (a
    colleague's) is refused by release/release.sh, which names it, and the release folder is left
    without a signature of its sums. Spoils the release in build: run it last."""
    other = {name: os.path.join(scratch, f"colleague.{name}") for name in ("key", "csr", "pem", "chain", "exe")}
    Run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", other["key"], "-out", other["csr"],
         "-subj", "/CN=A Colleague"], check=True)
    Run(["openssl", "x509", "-req", "-in", other["csr"], "-CA", certificates["ca.pem"], "-CAkey", certificates["ca.key"],
         "-CAcreateserial", "-out", other["pem"], "-days", "2", "-extfile", certificates["extensions"]], check=True)
    with open(other["chain"], "w") as handle:
        handle.write(open(other["pem"]).read() + open(certificates["ca.pem"]).read())
    exe = os.path.join(build, "windows-x64", "src", "TARMIQ.EXE")
    Run(["osslsigncode", "remove-signature", "-in", exe, "-out", other["exe"]], check=True)
    os.remove(exe)
    Run(["osslsigncode", "sign", "-certs", other["chain"], "-key", other["key"], "-in", other["exe"], "-out", exe],
        check=True)
    result = Run(["bash", os.path.join(SOURCE, "release", "release.sh"), "--build", build, "-DTARMIQ_TESTS=OFF"])
    signed = os.path.exists(os.path.join(build, "packages", "SHA256SUMS.asc"))
    if result.returncode == 0 or f"{exe} is signed by /CN=Throwaway Test CA" not in result.stderr or signed:
        return [f"status {result.returncode}, the sums {'signed' if signed else 'unsigned'}, {result.stderr[-400:]!r}"]
    return []


def TrustingSetupPackage(deb, scratch):
    """Rewrites the apt setup package at deb as a compromised pipeline would: its source file
    trusts anything (Trusted: yes), the package otherwise as it was."""
    tree = os.path.join(tempfile.mkdtemp(dir=scratch), "tree")
    Run(["dpkg-deb", "--raw-extract", deb, tree], check=True)
    with open(os.path.join(tree, "etc", "apt", "sources.list.d", "tarmiq.sources"), "a") as handle:
        handle.write("Trusted: yes\n")
    Run(["dpkg-deb", "--root-owner-group", "--build", tree, deb], check=True)


def RebuildProblems(packages, scratch):
    """release/rebuild.py, run as an auditor runs it on the signed release as a compromised
    pipeline would hand it over, makes the release again from its commit without keys and names
    as differing each changed file, and the provenance, which gives their sums: a Debian package
    with a byte changed; the win32 installer package with a stream added whose name climbs out
    of any folder ("../../planted"), which must write nothing there; the win64 one with a custom
    action added that runs as SYSTEM at install; the apt setup package whose source trusts
    anything; and, as not of any release, an extra tarmiq_1.0.0.1_amd64.deb. Every other file is
    the same: every RPM but for its signature header, every zip and installer package once the
    signatures of what it holds and its own are removed, the dnf setup package made again from
    the release's key and URL; status 1."""
    folder = tempfile.mkdtemp(dir=scratch)
    for name in os.listdir(packages):
        shutil.copy(os.path.join(packages, name), folder)
    changed = ReleaseFile(platform="linux-amd64", kind="deb")
    with open(os.path.join(folder, changed), "r+b") as handle:
        handle.seek(-1, os.SEEK_END)
        last = handle.read(1)
        handle.seek(-1, os.SEEK_END)
        handle.write(bytes([last[0] ^ 1]))
    payload = os.path.join(scratch, "payload")
    with open(payload, "w") as handle:
        handle.write("planted\n")
    climbing, added = (ReleaseFile(kind="msi", platform=platform) for platform in ("win32", "win64"))
    Run(["msibuild", os.path.join(folder, climbing), "-a", "../../planted", payload], check=True)
    for query in ("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES "
                  "('Helpdesk', 3106, 'SystemFolder', 'cmd.exe /c net user helpdesk x /add')",
                  "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES "
                  "('Helpdesk', 'NOT Installed', 4001)"):
        Run(["msibuild", os.path.join(folder, added), "-q", query], check=True)
    TrustingSetupPackage(os.path.join(folder, ReleaseFile(kind="apt-setup")), scratch)
    extra = "tarmiq_1.0.0.1_amd64.deb"
    shutil.copy(os.path.join(folder, changed), os.path.join(folder, extra))
    working = tempfile.mkdtemp(dir=scratch)
    before = set(os.listdir(scratch))
    result = Run([sys.executable, os.path.join(SOURCE, "release", "rebuild.py"), "--sysroots",
                  os.path.join(SOURCE, "build", "sysroot"), folder], cwd=working)
    verdicts = {name: verdict for verdict, name in
                re.findall(r"^(same|DIFFERS|MISSING|UNLISTED) +(\S+?)(?::|$)", result.stdout, re.MULTILINE)}
    unlisted = {ReleaseFile(kind=kind) for kind in ("sums", "signature", "key")}
    expected = {name: "same" for name in os.listdir(folder) if name not in unlisted}
    for name in (changed, ReleaseFile(kind="provenance"), climbing, added, ReleaseFile(kind="apt-setup")):
        expected[name] = "DIFFERS"
    expected[extra] = "UNLISTED"
    problems = [] if result.returncode == 1 else [f"status {result.returncode}"]
    planted = [os.path.join(top, name) for top in (scratch, folder, working, os.path.dirname(scratch),
                                                   tempfile.gettempdir())
               for name in os.listdir(top) if name == "planted"] + sorted(set(os.listdir(scratch)) - before)
    if planted:
        problems.append(f"the installer package's stream names wrote {planted}")
    if "'../../planted'" not in result.stdout:
        problems.append("the climbing stream was not named")
    if verdicts != expected:
        problems.append(f"said {verdicts}, not {expected}: {result.stdout[-1500:]}{result.stderr[-1500:]}")
    for signed, how in (("rpm", "its signature header aside"), ("msi", "made again from the published TARMIQ.EXE"),
                        ("zip", "made again from the published ones")):
        if not all(how in line for line in result.stdout.splitlines() if line.startswith("same") and f".{signed}" in line):
            problems.append(f"a signed {signed} was not compared without its signature")
    return problems


def SigningScriptProblems(key, other_key, expired_key, password_file, packages, scratch):
    """sign_release.sh stops, saying why, on another key's fingerprint and on an expired signing
    subkey; through the key's own GnuPG home it signs without changing the keys there."""
    problems = []
    folder = tempfile.mkdtemp(dir=scratch)
    shutil.copy(os.path.join(packages, "SHA256SUMS"), folder)
    sign = ["bash", os.path.join(SOURCE, "release", "sign_release.sh"), "--epoch", str(DATE)]
    for name, arguments, said in (
            ("another key's fingerprint", ["--fingerprint", other_key.fingerprint, "--key", key.secret],
             f"holds no secret key {other_key.fingerprint}"),
            ("an expired signing subkey", ["--fingerprint", expired_key.fingerprint, "--key", expired_key.secret],
             "is expired")):
        result = Run([*sign, *arguments, "--password-file", password_file, folder])
        if result.returncode == 0 or said not in result.stderr or os.path.exists(os.path.join(folder, "SHA256SUMS.asc")):
            problems.append(f"{name}: status {result.returncode}, {result.stderr.strip()[-300:]!r}")
    keys = lambda: {path: open(path, "rb").read() for path in glob.glob(os.path.join(key.home, "*.kbx"))
                    + glob.glob(os.path.join(key.home, "private-keys-v1.d", "*"))}
    before = keys()
    result = Run([*sign, "--fingerprint", key.fingerprint, "--gnupg-home", key.home, "--password-file", password_file,
                  folder])
    Run(["gpgconf", "--kill", "gpg-agent"], env=dict(os.environ, GNUPGHOME=key.home))
    if result.returncode != 0 or Gpgv(folder, key.public).returncode != 0:
        problems.append(f"through the GnuPG home: {result.returncode} {result.stderr.strip()[-300:]}")
    if keys() != before:
        problems.append("signing through the GnuPG home changed its keys")
    return problems


def RpmSigningProblems(packages, key, password_file, scratch):
    """release/sign_rpm.sh refuses a password file whose path rpm would split or expand, leaving the
    RPM unsigned, and fails when rpmsign says it signed but did not (an rpmsign that does
    nothing, first on PATH); it signs an RPM whose name starts with "-"."""
    problems = []
    (rpm,) = glob.glob(os.path.join(packages, "*.x86_64.rpm"))
    folder = tempfile.mkdtemp(dir=scratch)
    unsigned = shutil.copy(rpm, os.path.join(folder, "-unsigned.rpm"))
    Run(["rpmsign", "--delsign", unsigned], check=True)
    odd = os.path.join(folder, "a password %(touch pwned)")
    shutil.copy(password_file, odd)
    fake = os.path.join(folder, "bin")
    os.mkdir(fake)
    with open(os.path.join(fake, "rpmsign"), "w") as handle:
        handle.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(fake, "rpmsign"), 0o755)
    sign = ["bash", os.path.join(SOURCE, "release", "sign_rpm.sh"), "--fingerprint", key.fingerprint, "--key", key.secret,
            "--epoch", str(DATE)]
    for name, password, environment, said in (
            ("a password file's path with a space and %(...)", odd, None, "cannot be given"),
            ("an rpmsign that does not sign", password_file, dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}"),
             "is not signed by the key")):
        result = Run([*sign, "--password-file", password, "-unsigned.rpm"], cwd=folder, env=environment)
        signature = Run(["rpm", "-qp", "--qf", "%{RSAHEADER:pgpsig}", unsigned]).stdout
        if result.returncode == 0 or said not in result.stderr or os.path.exists(os.path.join(folder, "pwned")) \
                or (signature != "(none)" and password == odd):
            problems.append(f"{name}: status {result.returncode}, {result.stderr.strip()[-300:]!r}")
    result = Run([*sign, "--password-file", password_file, "-unsigned.rpm"], cwd=folder)
    if result.returncode != 0:
        problems.append(f"an RPM named -unsigned.rpm: {result.stderr.strip()[-300:]!r}")
    return problems


def Gpgv(folder, public):
    """Verifies folder's SHA256SUMS.asc with gpgv against the public key alone."""
    keyring = os.path.join(tempfile.mkdtemp(dir=os.path.dirname(folder)), "keyring.gpg")
    Run(["gpg", "--batch", "--no-default-keyring", "--keyring", keyring, "--import", public])
    return Run(["gpgv", "--keyring", keyring, os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS")])


def ReleaseSignatureProblems(packages, key, scratch):
    """The release folder's SHA256SUMS.asc verifies with gpgv against its tarmiq.asc, whose
    fingerprint is the pinned one; a changed SHA256SUMS fails."""
    problems = []
    public = os.path.join(packages, "tarmiq.asc")
    if not os.path.isfile(public) or not os.path.isfile(os.path.join(packages, "SHA256SUMS.asc")):
        return ["no SHA256SUMS.asc or tarmiq.asc in the release folder"]
    shown = Run(["gpg", "--batch", "--with-colons", "--show-keys", public]).stdout
    if f"fpr:::::::::{key.fingerprint}:" not in shown:
        problems.append(f"tarmiq.asc is not the key {key.fingerprint}")
    result = Gpgv(packages, public)
    if result.returncode != 0:
        problems.append(f"gpgv: {result.stderr.strip()}")
    changed = tempfile.mkdtemp(dir=scratch)
    for name in ("SHA256SUMS", "SHA256SUMS.asc"):
        shutil.copy(os.path.join(packages, name), changed)
    with open(os.path.join(changed, "SHA256SUMS"), "a") as handle:
        handle.write("0" * 64 + "  tarmiq-1.0.0.1.tar\n")
    if Gpgv(changed, public).returncode == 0:
        problems.append("gpgv passes a changed SHA256SUMS")
    return problems


def SignRelease(folder, key, password_file):
    """Makes folder a release signed by key, as release/sign_release.sh does: SHA256SUMS of every
    file in it, its signature and the public key."""
    with open(os.path.join(folder, "SHA256SUMS"), "w") as handle:
        handle.writelines(f"{Sha256(os.path.join(folder, name))}  {name}\n" for name in sorted(os.listdir(folder))
                          if name not in ("SHA256SUMS", "SHA256SUMS.asc", "tarmiq.asc"))
    SignWith(key, password_file, "--armor", "--detach-sign", "--output", os.path.join(folder, "SHA256SUMS.asc"),
             os.path.join(folder, "SHA256SUMS"))
    shutil.copy(key.public, os.path.join(folder, "tarmiq.asc"))


def Amd64Release(packages, key, password_file, folder):
    """Makes folder a release of packages' amd64 packages alone, signed by key; gives it."""
    os.mkdir(folder)
    for pattern in ("*_amd64.deb", "*.x86_64.rpm"):
        for path in glob.glob(os.path.join(packages, pattern)):
            shutil.copy(path, folder)
    SignRelease(folder, key, password_file)
    return folder


def ReadmeVerification():
    """Gives the README's download check, the shell block under "Verifying a download"."""
    readme = open(os.path.join(SOURCE, "README.md")).read()
    section = readme[readme.index("## Verifying a download"):]
    return re.search(r"```sh\n(.*?)```", section, re.DOTALL).group(1)


def VerificationProblems(packages, key, other_key, expired_key, impostor, leak, password_file, scratch):
    """release/verify_release.sh and the README's check, run as printed with the fingerprint and the
    downloaded files filled in, under bash and dash, pass the release folder and write nothing
    into it; each fails a forgery, saying what it refused: another key appended to tarmiq.asc
    that signed SHA256SUMS; an impostor's key that carries the pinned fingerprint as a subkey,
    appended and placed before the genuine one, its own primary having signed; a release signed
    after the key's revocation, which tarmiq.asc carries; one signed by an expired key; one
    signed by a subkey leaked and revoked since, with tarmiq.asc as it was before (the published
    signing subkeys decide, not the file); a changed package; the README's check also a file the signed SHA256SUMS does not list; the
    script also an extra file and a missing one, and an RPM signed by the other key, though
    listed in a good SHA256SUMS."""
    problems = []
    readme = ReadmeVerification().replace("FINGERPRINT", key.fingerprint)
    (rpm,) = glob.glob(os.path.join(packages, "*.x86_64.rpm"))
    (deb,) = glob.glob(os.path.join(packages, "*_amd64.deb"))

    def AppendedKey(folder):
        with open(os.path.join(folder, "tarmiq.asc"), "a") as handle:
            handle.write(open(other_key.public).read())
        SignWith(other_key, password_file, "--armor", "--detach-sign", "--output",
                 os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS"))

    def Impostor(before):
        def Forge(folder):
            genuine, forged = open(key.public).read(), open(impostor.public).read()
            with open(os.path.join(folder, "tarmiq.asc"), "w") as handle:
                handle.write(forged + genuine if before else genuine + forged)
            SignWith(impostor, password_file, "--armor", "--detach-sign", "--output",
                     os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS"))
        return Forge

    def Revoked(folder):
        with open(os.path.join(folder, "tarmiq.asc"), "a") as handle:
            handle.write(Revocation(key))

    def Expired(folder):
        SignWith(expired_key, password_file, "--faked-system-time", "20261101T120000!", "--armor", "--detach-sign",
                 "--output", os.path.join(folder, "SHA256SUMS.asc"), os.path.join(folder, "SHA256SUMS"))
        shutil.copy(expired_key.public, os.path.join(folder, "tarmiq.asc"))

    def ChangedPackage(folder):
        with open(os.path.join(folder, os.path.basename(deb)), "ab") as handle:
            handle.write(b"\0")

    def OtherKeysRpm(folder):
        shutil.copy(rpm, os.path.join(folder, "unsigned.rpm"))
        Run(["rpmsign", "--delsign", os.path.join(folder, "unsigned.rpm")], check=True)
        signed = Run(["bash", os.path.join(SOURCE, "release", "sign_rpm.sh"), "--fingerprint", other_key.fingerprint,
                      "--key", other_key.secret, "--password-file", password_file, "--epoch", str(DATE),
                      os.path.join(folder, "unsigned.rpm")])
        if signed.returncode != 0:
            problems.append(f"could not sign an RPM with the other key: {signed.stderr[-300:]}")
        os.replace(os.path.join(folder, "unsigned.rpm"), os.path.join(folder, os.path.basename(rpm)))
        SignRelease(folder, key, password_file)

    cases = [("the release", None, True, True),
             ("another key appended to tarmiq.asc, SHA256SUMS signed by it", AppendedKey, False, True),
             ("an impostor's key carrying the fingerprint appended, SHA256SUMS signed by it", Impostor(False), False, True),
             ("an impostor's key carrying the fingerprint before the genuine one", Impostor(True), False, True),
             ("signed after the key's revocation, which tarmiq.asc carries", Revoked, False, True),
             ("signed by an expired key", Expired, False, True),
             ("signed by a subkey revoked since, tarmiq.asc as exported before its revocation",
              lambda folder: SignedByLeak(folder, leak, password_file), False, True),
             ("a changed package", ChangedPackage, False, True),
             ("an extra file", lambda folder: open(os.path.join(folder, "tarmiq-1.0.0.1.tar"), "w").close(), False, False),
             ("a missing file", lambda folder: os.remove(os.path.join(folder, os.path.basename(rpm))), False, False),
             ("an RPM signed by the other key", OtherKeysRpm, False, False)]
    for name, forge, good, by_readme in cases:
        folder = os.path.join(tempfile.mkdtemp(dir=scratch), "release")
        shutil.copytree(packages, folder)
        if forge:
            forge(folder)
        fingerprint, signing = (expired_key.fingerprint, expired_key.signing) if forge is Expired \
            else (key.fingerprint, key.signing)
        script = Run(["bash", os.path.join(SOURCE, "release", "verify_release.sh"), "--fingerprint", fingerprint,
                      "--signing-key", signing, folder])
        if (script.returncode == 0) != good or (not good and "verify_release.sh: " not in script.stderr):
            problems.append(f"{name}: verify_release.sh gave {script.returncode}, {script.stderr.strip()[-300:]!r}")
        elif not good:
            print(f"  {name}: {script.stderr.strip()}")
        downloaded = [os.path.basename(deb), os.path.basename(rpm)]
        for shell, files, listed in [(shell, downloaded, True) for shell in (("bash", "dash") if by_readme else ())] + \
                ([("dash", [os.path.basename(deb), "unlisted.deb"], False)] if forge is None else []):
            if not listed:
                shutil.copy(deb, os.path.join(folder, "unlisted.deb"))
            before = sorted(os.listdir(folder))
            run = Run([shell, "-c", readme.replace(key.fingerprint, fingerprint).replace("SIGNING_KEYS", signing)
                       .replace(f'files="{ReleaseFile(platform="linux-amd64", kind="deb")}"', f'files="{" ".join(files)}"')],
                      cwd=folder, env=dict(os.environ, HOME=tempfile.mkdtemp(dir=scratch)))
            said = f"verified: {' '.join(files)}, signed by {fingerprint}" in run.stdout
            what = name if listed else "a file SHA256SUMS does not list"
            # A script that tests the block's status must see the verdict there too.
            if said != (good and listed) or (run.returncode == 0) != (good and listed):
                problems.append(f"{what}: the README's check under {shell} gave {run.returncode}, {run.stdout[-300:]!r}")
            if sorted(os.listdir(folder)) != before:
                problems.append(f"{what}: the README's check under {shell} wrote into the folder")
    return problems


# Inside bash: a signing run that starts signing with the key ($2, $3, $4), writes its signature
# into the scratch file $5, and is killed before its end.
KILLED_RUN = r"""
. "$1/release/openpgp.sh"
openpgp_option --fingerprint "$2"; openpgp_option --key "$3"; openpgp_option --password-file "$4"
trap openpgp_end EXIT
openpgp_start 0 2>/dev/null &&
  gpg "${openpgp_options[@]}" --local-user "$openpgp_signing_key" --detach-sign --output "$5" "$3" 2>/dev/null &&
  echo "$GNUPGHOME" && kill -KILL $$
"""


def KilledRunProblems(key, password_file, scratch):
    """A signing run killed with SIGKILL (so its trap never runs) leaves nothing behind: within
    seconds its throwaway home, which holds the imported secret key, is gone, and no agent of
    that home runs."""
    signature = os.path.join(tempfile.mkdtemp(dir=scratch), "signature.asc")
    result = Run(["bash", "-c", KILLED_RUN, "bash", SOURCE, key.fingerprint, key.secret, password_file, signature])
    home = result.stdout.strip()
    if result.returncode != -signal.SIGKILL or not home.startswith("/") or not os.path.isfile(signature):
        return [f"the run did not sign and die: {result.returncode} {result.stdout!r} {result.stderr[-300:]!r}"]
    deadline = time.monotonic() + 10
    while os.path.lexists(home) and time.monotonic() < deadline:
        time.sleep(0.1)
    agents = Run(["pgrep", "-f", f"gpg-agent.*{re.escape(home)}"]).stdout.split()
    problems = [f"{home} is still there 10 s after the run was killed"] if os.path.lexists(home) else []
    if agents:
        problems.append(f"agents of {home} still run: {agents}")
        Run(["kill", *agents])
    shutil.rmtree(home, ignore_errors=True)
    return problems


# What a file of the signing host holds, which no published file may: words, never a run of
# hexadecimal digits that a checksum in an index could hold by chance.
SECRET = "a secret of the signing host, kept"


def PublicationProblems(packages, key, leak, password_file, scratch):
    """make_repositories.sh refuses a release folder the key did not sign as it stands, and
    values it cannot write safely into clients' files, leaving no OUTPUT; an OUTPUT whose path
    holds a space and a quote gives a file: URL apt takes; a link planted in the previous tree,
    under a name its signed Release gives or in place of any folder on the way to one (apt/pool,
    apt/dists, rpm/x86_64), never brings its target into the new tree, nor does a by-hash file
    whose contents are not its sum; the previous pool's packages stay for one publication; a
    web root another user can write is refused, and so is one reached through a link to a folder
    inside another user's; a FIFO in the release folder is refused before any key is used; a
    publication killed as it builds, by its PID and with every process it started (its keeper
    too, as a container's stop kills them), leaves nothing the next one does not remove: no
    folder beside OUTPUT, no GnuPG home; a release signed by a subkey revoked since is refused,
    though its tarmiq.asc leaves the revocation out; two publications started together leave OUTPUT a
    complete repository apt takes. The README's manual steps write the .sources and .repo files
    as they are published."""
    problems = []
    (deb,) = glob.glob(os.path.join(packages, "*_arm64.deb"))

    def Publish(folder, output, *options):
        return Run(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret, "--fingerprint",
                    key.fingerprint, "--password-file", password_file, *options, folder, output])

    def Changed(change):
        folder = os.path.join(tempfile.mkdtemp(dir=scratch), "release")
        shutil.copytree(packages, folder)
        change(folder)
        return folder

    def ChangedDeb(folder):
        with open(os.path.join(folder, os.path.basename(deb)), "ab") as handle:
            handle.write(b"\0")

    refusals = [("a .deb changed after signing", Changed(ChangedDeb), [], "is not a release"),
                ("an unlisted file", Changed(lambda folder: open(os.path.join(folder, "extra.deb"), "w").close()), [],
                 "is not a release"),
                ("a URL holding a line feed", packages, ["--url", "https://packages.example.org/t\nTrusted: yes"],
                 "https://"),
                ("a URL without a host", packages, ["--url", "https://"], "https://"),
                ("a URL naming a dnf variable", packages, ["--url", "https://packages.example.org/$basearch"],
                 "https://"),
                ("a validity of 999999999999999 days", packages, ["--valid-days", "999999999999999"], "usage")]
    for name, folder, options, said in refusals:
        output = os.path.join(tempfile.mkdtemp(dir=scratch), "tarmiq")
        result = Publish(folder, output, *options)
        if result.returncode == 0 or os.path.lexists(output) or said not in result.stderr:
            problems.append(f"{name}: status {result.returncode}, {result.stderr.strip()[-300:]!r}")

    # The files the README's manual steps write are those published for its URL, byte for byte.
    shown = os.path.join(scratch, "shown", "tarmiq")
    problems += MakeRepositories(packages, shown, key, password_file, "--url", "https://packages.example.org/tarmiq")
    readme = open(os.path.join(SOURCE, "README.md")).read()
    for name, place in (("tarmiq.sources", "/etc/apt/sources.list.d/tarmiq.sources"),
                        ("tarmiq.repo", "/etc/yum.repos.d/tarmiq.repo")):
        # The printf command alone: its lines joined by backslashes.
        written = re.search(r"^(printf (?:[^\n]|\\\n)*?) >" + re.escape(place) + " &&$", readme, re.M)
        made = Run(["sh", "-c", "url=https://packages.example.org/tarmiq\n" + written.group(1)]).stdout if written else None
        if made != open(os.path.join(shown, name)).read():
            problems.append(f"the README's manual steps write {name} as {made!r}, not as published")

    odd = os.path.join(scratch, "a folder's name", "tarmiq")
    result = Publish(packages, odd)
    update = AptGet(odd, key.public, scratch)[0] if result.returncode == 0 else result
    if update.returncode != 0 or "%20" not in open(os.path.join(odd, "tarmiq.sources")).read():
        problems.append(f"an OUTPUT with a space and a quote: {update.stderr.strip()[-300:]!r}")

    # Published from both architectures, then twice from amd64 alone: the arm64 indices the
    # first Release names are kept once, but not a link planted in place of one, to a file the
    # signing user can read; the arm64 package stays in the pool once, then goes.
    secret = os.path.join(tempfile.mkdtemp(dir=scratch), "secret")
    with open(secret, "w") as handle:
        handle.write(f"{SECRET}\n")
    one = Amd64Release(packages, key, password_file, os.path.join(scratch, "amd64-only"))
    output = os.path.join(scratch, "planted", "tarmiq")
    problems += MakeRepositories(packages, output, key, password_file)
    hashed = os.path.join(output, "apt", "dists", "stable", "main", "binary-arm64", "by-hash", "SHA256")
    planted, *carried = sorted(glob.glob(os.path.join(hashed, "*")))
    os.remove(planted)
    os.symlink(secret, planted)
    pool = os.path.join(output, "apt", "pool", "main", os.path.basename(deb))
    problems += MakeRepositories(one, output, key, password_file)
    if sorted(glob.glob(os.path.join(hashed, "*"))) != carried:
        problems.append(f"the arm64 indices kept: {os.listdir(hashed)}, not those of {carried}")
    problems += [f"{name} holds the planted link's target" for name in FilesHolding([output + "/"], [SECRET.encode()], scratch)]
    links = [os.path.join(folder, name) for folder, _, names in os.walk(output + "/") for name in names
             if os.path.islink(os.path.join(folder, name))]
    problems += [f"{link} is a link" for link in links]
    kept = [os.path.isfile(pool)]
    problems += MakeRepositories(one, output, key, password_file)
    kept.append(os.path.isfile(pool))
    if kept != [True, False]:
        problems.append(f"the arm64 package in the pool after two publications without it: {kept}")

    # A link planted in place of a folder of the previous tree, to a copy of it whose files a
    # signed index names hold the secret, brings nothing of it; nor does a by-hash file whose
    # contents are not its sum.
    def Secreted(folder):
        for root, _, names in os.walk(folder):
            for name in (name for name in names if not name.startswith("repomd.xml")):
                with open(os.path.join(root, name), "w") as handle:
                    handle.write(f"{SECRET}\n")

    for planted in ("apt/pool", "apt/dists", "rpm/x86_64", "by-hash"):
        output = os.path.join(scratch, "planted-" + planted.replace("/", "-"), "tarmiq")
        problems += MakeRepositories(packages, output, key, password_file)
        if planted == "by-hash":
            Secreted(hashed.replace(os.path.join(scratch, "planted", "tarmiq"), output))
        else:
            target = os.path.join(tempfile.mkdtemp(dir=scratch), "host")
            shutil.copytree(os.path.join(output, planted), target, symlinks=True)
            Secreted(os.path.join(target, "main") if planted == "apt/pool" else
                     os.path.join(target, "stable", "main") if planted == "apt/dists" else os.path.join(target, "repodata"))
            shutil.rmtree(os.path.join(output, planted))
            os.symlink(target, os.path.join(output, planted))
        problems += MakeRepositories(one, output, key, password_file)
        problems += [f"a link at {planted}: {name} holds its target's contents"
                     for name in FilesHolding([output + "/"], [SECRET.encode()], scratch)]

    # A web root another user can write is refused before anything is signed.
    web_root = os.path.join(tempfile.mkdtemp(dir=scratch), "www")
    os.mkdir(web_root)
    os.chown(web_root, 65534, 65534)
    result = Publish(packages, os.path.join(web_root, "tarmiq"))
    if result.returncode == 0 or os.listdir(web_root) or "another user" not in result.stderr:
        problems.append(f"a web root of another user's: status {result.returncode}, {os.listdir(web_root)}, "
                        f"{result.stderr.strip()[-300:]!r}")

    # A web root reached through a link to a folder inside another user's: the real path counts.
    other = os.path.join(tempfile.mkdtemp(dir=scratch), "other")
    os.makedirs(os.path.join(other, "www"))
    os.chmod(other, 0o755)
    os.chown(other, 65534, 65534)
    linked = os.path.join(tempfile.mkdtemp(dir=scratch), "www")
    os.symlink(os.path.join(other, "www"), linked)
    result = Publish(packages, os.path.join(linked, "tarmiq"))
    if result.returncode == 0 or os.listdir(os.path.join(other, "www")) or "another user" not in result.stderr:
        problems.append(f"a web root through a link into another user's folder: status {result.returncode}, "
                        f"{os.listdir(os.path.join(other, 'www'))}, {result.stderr.strip()[-300:]!r}")

    # A FIFO in the release folder would hold the copy up for ever: refused before any key is used.
    homes = tempfile.mkdtemp(dir=scratch)
    fifo = Changed(lambda folder: os.mkfifo(os.path.join(folder, "extra.deb")))
    try:
        result = subprocess.run(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret,
                                 "--fingerprint", key.fingerprint, "--password-file", password_file, fifo,
                                 os.path.join(scratch, "fifo", "tarmiq")], capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, TMPDIR=homes))
        if result.returncode == 0 or "not a plain file" not in result.stderr or os.listdir(homes):
            problems.append(f"a FIFO in the release folder: status {result.returncode}, GnuPG homes {os.listdir(homes)}, "
                            f"{result.stderr.strip()[-300:]!r}")
    except subprocess.TimeoutExpired:
        problems.append("a FIFO in the release folder held the publication up")
    os.remove(os.path.join(fifo, "extra.deb"))
    problems += KilledPublicationProblems(packages, key, password_file, scratch)

    # A release signed by a subkey that leaked, its tarmiq.asc as it was before the revocation:
    # the publisher's own key, which carries the revocation, decides.
    leaked = Changed(lambda folder: SignedByLeak(folder, leak, password_file))
    output = os.path.join(tempfile.mkdtemp(dir=scratch), "tarmiq")
    result = Run(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", leak.key.secret,
                  "--fingerprint", key.fingerprint, "--password-file", password_file, leaked, output])
    if result.returncode == 0 or os.path.lexists(output) or "is not a release" not in result.stderr:
        problems.append(f"a release signed by a revoked subkey: status {result.returncode}, {result.stderr.strip()[-300:]!r}")

    # Two publications at once.
    output = os.path.join(scratch, "together", "tarmiq")
    runs = [subprocess.Popen(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret,
                              "--fingerprint", key.fingerprint, "--password-file", password_file, packages, output],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for _ in range(2)]
    said = [run.communicate()[1].decode(errors="replace")[-400:] for run in runs]
    statuses = [run.returncode for run in runs]
    update = AptGet(output, key.public, scratch)[0]
    beside = sorted(os.listdir(os.path.dirname(output)))
    if statuses != [0, 0] or update.returncode != 0 or len(beside) != 2:
        problems.append(f"two publications at once: statuses {statuses}, apt-get update {update.returncode}, "
                        f"beside each other {beside}, said {said}")
    return problems


def KilledPublicationProblems(packages, key, password_file, scratch):
    """Two publications, each killed once it builds its new tree beside OUTPUT: one by SIGKILL to
    its PID (whatever it was running goes on to its end, then nothing more), one with every
    process it started, its keeper too; then a publication that must finish, wait for none, and
    leave beside OUTPUT the link and its one folder, and in TMPDIR no GnuPG home of either."""
    problems = []
    output = os.path.join(scratch, "killed", "tarmiq")
    parent = os.path.dirname(output)
    problems += MakeRepositories(packages, output, key, password_file)
    homes = tempfile.mkdtemp(dir=scratch)
    command = ["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret,
               "--fingerprint", key.fingerprint, "--password-file", password_file, packages, output]
    beside = lambda: {name for name in os.listdir(parent)
                      if name.startswith(".tarmiq.") and name != os.readlink(output) and not name.endswith(".link")}
    for how in ("its PID", "every process"):
        marker = f"{os.getpid()}-{how.replace(' ', '-')}"
        before = beside()
        run = subprocess.Popen(command, env=dict(os.environ, TMPDIR=homes, TQ_RUN=marker), start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        limit = time.monotonic() + 120
        while not beside() - before and run.poll() is None and time.monotonic() < limit:
            time.sleep(0.02)
        if not beside() - before:
            problems.append(f"killed by {how}: the publication ended, or never built, before it could be killed")
        if how == "its PID":
            os.kill(run.pid, signal.SIGKILL)
        else:
            for _ in range(20):  # what it starts meanwhile too
                for pid, _ in ProcessesWith("TQ_RUN", marker):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                time.sleep(0.05)
        run.wait()
        left = [name for name in os.listdir(homes) if name.startswith("tarmiq-gnupg.")]
        print(f"  killed by {how}: beside OUTPUT {sorted(beside())}, GnuPG homes in TMPDIR {left}")
    after = Run(command, env=dict(os.environ, TMPDIR=homes))
    left = [name for name in os.listdir(homes) if name.startswith("tarmiq-gnupg.")]
    if after.returncode != 0 or sorted(os.listdir(parent)) != sorted(["tarmiq", os.readlink(output)]) or left:
        problems.append(f"after the killed publications: status {after.returncode}, beside OUTPUT "
                        f"{sorted(os.listdir(parent))}, GnuPG homes {left}, {after.stderr.strip()[-300:]!r}")
    return problems


def ReadersNeverMissProblems(packages, key, password_file, scratch):
    """While the repositories are published anew four times, from the release folder and from one
    of one architecture in turn, readers never miss a file that the Release or repomd.xml they
    read names (apt reads indices by hash, dnf repodata by name)."""
    one = Amd64Release(packages, key, password_file, os.path.join(scratch, "one-architecture"))
    output = os.path.join(scratch, "served", "tarmiq")
    problems = MakeRepositories(packages, output, key, password_file)
    if problems:
        return problems
    misses, reads, stop = [], [0], threading.Event()

    def Read():
        while not stop.is_set():
            suite = os.path.join(output, "apt", "dists", "stable")
            try:
                release = open(os.path.join(suite, "Release")).read()
                repomd = open(os.path.join(output, "rpm", "x86_64", "repodata", "repomd.xml")).read()
            except OSError as error:
                misses.append(str(error))
                continue
            listed = re.findall(r"^ ([0-9a-f]{64}) +\d+ (\S+)$", release.split("SHA256:")[-1], re.MULTILINE)
            for digest, path in listed:
                if not os.path.exists(os.path.join(suite, os.path.dirname(path), "by-hash", "SHA256", digest)):
                    misses.append(f"{path} by hash {digest[:12]}")
            for href in re.findall(r'href="(repodata/[^"]+)"', repomd):
                if not os.path.exists(os.path.join(output, "rpm", "x86_64", href)):
                    misses.append(href)
            reads[0] += 1

    reader = threading.Thread(target=Read)
    reader.start()
    try:
        for round in range(4):
            problems += MakeRepositories(one if round % 2 == 0 else packages, output, key, password_file)
    finally:
        stop.set()
        reader.join()
    sources = open(os.path.join(output, "tarmiq.sources")).read()
    if "Architectures: amd64 arm64\n" not in sources:
        problems.append(f"the .sources file names no architectures: {sources!r}")
    leftovers = [name for name in os.listdir(os.path.dirname(output)) if name != "tarmiq"]
    if len(leftovers) != 1:
        problems.append(f"beside the link: {leftovers}")
    if misses or reads[0] < 10:
        problems.append(f"{len(misses)} misses in {reads[0]} reads: {misses[:3]}")
    return problems


@contextlib.contextmanager
def DefaultHome(scratch):
    """Gives every gpg that names no home of its own (--show-keys, a keyring of its own) a home in
    scratch, never the user's; ends its agent on the way out."""
    home = os.path.join(scratch, "default-gnupg")
    os.mkdir(home, 0o700)
    os.environ["GNUPGHOME"] = home
    try:
        yield
    finally:
        subprocess.run(["gpgconf", "--homedir", home, "--kill", "all"], capture_output=True)
        del os.environ["GNUPGHOME"]


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch, DefaultHome(scratch):
        keys = os.path.join(scratch, "keys")
        os.mkdir(keys, 0o700)
        password_file = os.path.join(keys, "password")
        with open(password_file, "w") as handle:
            handle.write(PASSWORD + "\n")
        key = MakeKey(keys, "fleet", PASSWORD)
        other_key = MakeKey(keys, "stranger", PASSWORD)
        expired_key = MakeKey(keys, "lapsed", PASSWORD, made_at="20261101T000000", expiry="1d")
        build = os.path.join(scratch, "build")
        certificates = os.path.join(scratch, "certificates")
        os.mkdir(certificates, 0o700)
        repository, again = os.path.join(scratch, "repositories"), os.path.join(scratch, "again")
        url = "file://" + repository
        certificate_paths = MakeCertificates(certificates)
        packages = Release(key, password_file, certificate_paths, build, url)
        tally.Check("release/release.sh makes the release with both keys and checks it", [] if packages else ["failed"])
        if packages is None:
            return tally.Finish()
        for architecture, rpm_architecture in BUILDS.values():
            (rpm,) = glob.glob(os.path.join(packages, f"*.{rpm_architecture}.rpm"))
            tally.Check(f"the {rpm_architecture} RPM: rpm -K passes on the public key alone, fails on a changed byte",
                        RpmKeyProblems(rpm, key.public, scratch))
            tally.Check(f"the {rpm_architecture} RPM: rpmlint finds no error", RpmlintProblems(rpm, key.public, scratch))
        tally.Check("neither key nor password is in the build or package folders",
                    SecretsFound([build], key, scratch))
        tally.Check("SHA256SUMS.asc verifies with gpgv against tarmiq.asc, the pinned key; a changed SHA256SUMS fails",
                    ReleaseSignatureProblems(packages, key, scratch))
        impostor = MakeImpostor(keys, key, PASSWORD)
        leak = MakeLeak(keys, key, PASSWORD)
        tally.Check("verify_release.sh and the README's check pass the release and fail each forgery",
                    VerificationProblems(packages, key, other_key, expired_key, impostor, leak, password_file, scratch))
        tally.Check("release/rebuild.py makes the signed release again without keys, the setup packages too, and names each "
                    "forged file: a changed package, installer packages with a climbing stream or a custom action, a "
                    "trusting setup package, an extra file",
                    RebuildProblems(packages, scratch))
        tally.Check("signing stops on another key's fingerprint or an expired subkey, and signs through a GnuPG home",
                    SigningScriptProblems(key, other_key, expired_key, password_file, packages, scratch))
        tally.Check("sign_rpm.sh refuses what rpm would split or expand, and fails when nothing was signed",
                    RpmSigningProblems(packages, key, password_file, scratch))
        tally.Check("a signing run killed with SIGKILL leaves neither its key nor its agent behind",
                    KilledRunProblems(key, password_file, scratch))
        problems = MakeRepositories(packages, repository, key, password_file, "--date", str(DATE))
        tally.Check("the repositories are made", problems)
        if problems:
            return tally.Finish()
        problems = MakeRepositories(packages, again, key, password_file, "--date", str(DATE))
        Rewrite(again, again, repository)
        tally.Check("the same packages, key and date make the same repositories",
                    problems or [f"differ: {name}" for name in Differences(repository, again)])
        refused = Run(["bash", os.path.join(SOURCE, "release", "make_repositories.sh"), "--key", key.secret, "--fingerprint",
                       key.fingerprint, "--password-file", password_file, "--url", "http://packages.example.org/tarmiq",
                       packages, os.path.join(scratch, "plain")])
        tally.Check("an http:// URL is refused", [] if refused.returncode != 0 and "https://" in refused.stderr
                    and not os.path.exists(os.path.join(scratch, "plain")) else [refused.stderr.strip()])
        tally.Check("apt takes the apt repository; refuses a changed index, another key's InRelease, an expired Release",
                    AptProblems(repository, key, other_key, password_file, packages, scratch))
        tally.Check("dnf installs tarmiq; refuses a changed repomd.xml, an unsigned RPM, another key's RPM",
                    DnfProblems(repository, packages, key, other_key, password_file, scratch))
        tally.Check("the packages that set a machine up are clean, hold the pinned key and are published",
                    SetupPackageProblems(packages, repository, url, key, scratch))
        tally.Check("the README's install lines with the setup packages install tarmiq on Debian 11 and with dnf; "
                    "another key fails them", SetupInstallProblems(repository, packages, key, other_key, password_file, scratch))
        tally.Check("a machine moves between the manual steps and the setup package, both ways, with no prompt",
                    RouteChangeProblems(repository, packages, key, scratch))
        tally.Check("the README's install steps without them check the key first: they install tarmiq, and fail on "
                    "another key or two, an impostor's, a revocation, a server's own trusting source files",
                    ManualInstallProblems(repository, packages, key, other_key, impostor, password_file, scratch))
        tally.Check("docs/linux.md's lines install and remove a single package in Debian 11, with dnf and zypper",
                    LocalPackageProblems(packages, key, scratch))
        tally.Check("docs/linux.md's recipe makes a DHCP machine's host name resolve to its interface's address",
                    DhcpRecipeProblems(packages, scratch))
        tally.Check("the login line works on minimal images: dpkg's excludes, rpm --excludedocs",
                    MinimalImageProblems(packages, scratch))
        tally.Check("publishing refuses what the key did not sign and values it cannot write; keeps no planted "
                    "link's target; two publications at once leave a whole repository",
                    PublicationProblems(packages, key, leak, password_file, scratch))
        tally.Check("readers never miss a file while the repositories are published anew",
                    ReadersNeverMissProblems(packages, key, password_file, scratch))
        tally.Check("release/release.sh refuses a program signed by another certificate, and signs no sums",
                    ForeignSignatureProblems(key, password_file, certificate_paths, build, url, scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
