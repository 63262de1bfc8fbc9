#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Rebuilds a published release from its sources, without any key, and compares every file of
FOLDER with the one made again; for an auditor, who needs nothing of the organisation's but the
release. The commit is the one FOLDER's provenance names, cloned from REPOSITORY (by default the
checkout this script is in) into a scratch folder; the release is made there by
release/release.sh exactly as it was, with the maintainer its Debian package names and the
SOURCE_DATE_EPOCH its provenance gives. The
sysroots are made from the commit's lock (fetched from the machine's Debian archive, every
package checked by its pinned hash), or copied from DIRECTORY (--sysroots), whose every file
the build then checks against the record made with it.

Signatures cannot be made again without the keys, so they are taken off first:
  - an RPM: its signature header is set aside (rpmbuild reserves room there that rpmsign fills
    and rpmsign --delsign takes away); then the lead, the header and the payload, over which
    the signatures are made, must be the same bytes;
  - a zip: TARMIQ.EXE and logon.ps1 with osslsigncode remove-signature; then every member must
    be the same, with the same name, date and attributes, and the zip made again from the
    published (signed) TARMIQ.EXE and logon.ps1 must be the same bytes;
  - a Windows Installer package: made again from the published TARMIQ.EXE (an installer
    package holds its program whole, signature and all), then, with osslsigncode
    remove-signature, the names of its tables and streams must be the same, and each table and
    stream the same as msiinfo reads them (removing the signature rewrites the compound file's
    layout, which is no part of the package). Those names are the package's own, so outside
    input: each is checked (plain characters, no "..", none twice) before anything reads by it,
    and none ever names a file;
  - the provenance: the same but for its subjects, which are the sums of the signed files and
    so are checked against the published files themselves; the tools that ran (by Debian
    package, or by path and SHA-256 where no package holds one) are the auditor's own: a
    difference there is printed and is no failure when every other file is the same. The
    settings the release's trees were configured with are part of what must be the same.
  - the packages that set a machine up to take the repositories: made again from the folder's
    tarmiq.asc (the one key it holds), the URL the published apt source names, the maintainer
    and the manifest's release time, the RPM unsigned; the Debian package must be the same
    bytes, the RPM the same but for its signature header. The URL and key are printed: they
    are what the auditor checks against the organisation's.
A file of FOLDER that the manifest does not list, or that is not a plain file, fails the
rebuild, by name; nothing of FOLDER is run, and no name it gives becomes a path. Prints one
line for each file; exits 0 when every file made again is the same, 1 otherwise, 2 on a usage
error or a provenance it cannot take (its commit, time and the Debian package's maintainer
must be of the form they are used in).

Usage: rebuild.py [--source REPOSITORY] [--sysroots DIRECTORY] FOLDER"""

import argparse
import filecmp
import glob
import hashlib
import io
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The members of a zip that the release signs: the program and the PowerShell sample.
SIGNED_MEMBERS = (".EXE", ".PS1")


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def Sha256(path):
    with open(path, "rb") as handle:
        return hashlib.file_digest(handle, "sha256").hexdigest()


def Unsigned(path, scratch):
    """Gives a copy of the Windows file at path without its Authenticode signature, or path
    itself when it has none."""
    copy = os.path.join(scratch, "unsigned-" + os.path.basename(path))
    if os.path.exists(copy):
        os.remove(copy)
    removed = Run(["osslsigncode", "remove-signature", "-in", path, "-out", copy])
    return copy if removed.returncode == 0 and os.path.exists(copy) else path


def RpmWithoutSignature(path):
    """Gives an RPM's bytes without its signature header: the lead, then the header and payload
    that the signatures are made over. rpmbuild reserves room in the signature header for
    rpmsign, which rpmsign --delsign takes away too, so the signature header of an unsigned
    package and of one whose signature was removed differ, and are no part of what is compared."""
    with open(path, "rb") as handle:
        data = handle.read()
    lead, start = data[:96], 96
    if data[start:start + 8] != b"\x8e\xad\xe8\x01\x00\x00\x00\x00":
        raise SystemExit(f"rebuild.py: {path} is not an RPM")
    entries, size = struct.unpack(">II", data[start + 8:start + 16])
    end = start + 16 + 16 * entries + size
    return lead + data[end + (-end % 8):]


# The name of a table or stream of an installer package that this reads by: Windows Installer's
# identifiers, the streams the build makes (tarmiq.cab, Icon.tarmiq.ico) and the property sets
# whose names begin with the control character 5; nothing else.
MSI_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)*"
                      r"|\x05(SummaryInformation|DocumentSummaryInformation|DigitalSignature|MsiDigitalSignatureEx)")


def MsiNames(path, what):
    """Gives the names of an installer package's tables or streams (what), or a problem: a name
    that is not of MSI_NAME's form, or one given twice."""
    listed = subprocess.run(["msiinfo", what, path], capture_output=True)
    if listed.returncode != 0:
        return None, f"msiinfo cannot list its {what}"
    names = listed.stdout.decode("utf-8", "backslashreplace").splitlines()
    odd = [name for name in names if not MSI_NAME.fullmatch(name)]
    if odd:
        return None, f"{what} named {', '.join(map(repr, odd[:5]))}, which no package of this build holds"
    twice = sorted({name for name in names if names.count(name) > 1})
    if twice:
        return None, f"{what} named twice: {', '.join(twice)}"
    return names, None


def MsiContents(path, scratch):
    """Gives an installer package's tables (as msiinfo exports them) and streams (their bytes),
    by kind and name, or a problem. msiinfo export writes a table's binary cells beside it,
    under the table's and cell's names: into a fresh folder, which nothing reads, and only once
    every name has been checked."""
    contents, working = {}, tempfile.mkdtemp(dir=scratch)
    for what, read_one in (("tables", "export"), ("streams", "extract")):
        names, problem = MsiNames(path, what)
        if problem:
            return None, problem
        for name in names:
            read = subprocess.run(["msiinfo", read_one, path, name], capture_output=True, cwd=working)
            if read.returncode != 0:
                return None, f"msiinfo cannot read its {what[:-1]} {name}"
            contents[what[:-1], name] = read.stdout
    return contents, None


def MsiDifferences(published, again, scratch):
    """Gives how two installer packages differ: in the names of their tables and streams, then
    in each one's contents."""
    ours, problem = MsiContents(os.path.abspath(published), scratch)
    if problem:
        return [problem]
    theirs, problem = MsiContents(os.path.abspath(again), scratch)
    if problem:
        return [f"the package made again: {problem}"]
    found = [f"{kind} {name}: only in the published package" for kind, name in sorted(ours.keys() - theirs.keys())]
    found += [f"{kind} {name}: missing from the published package" for kind, name in sorted(theirs.keys() - ours.keys())]
    found += [f"{kind} {name} differs" for kind, name in sorted(ours.keys() & theirs.keys())
              if ours[kind, name] != theirs[kind, name]]
    return found


def AptSourceUrl(deb):
    """Gives the repositories' URL the apt setup package's source names, read from the package
    without unpacking it, or None."""
    archive = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True)
    if archive.returncode != 0:
        return None
    try:
        with tarfile.open(fileobj=io.BytesIO(archive.stdout)) as members:
            source = members.extractfile("./etc/apt/sources.list.d/tarmiq.sources")
            text = source.read().decode() if source else ""
    except (tarfile.TarError, KeyError, UnicodeDecodeError):
        return None
    found = re.search(r"^URIs: (https://[A-Za-z0-9.:-]+(?:/[A-Za-z0-9._~%/:@+,=-]*)?|file:/[A-Za-z0-9._~%/:@+,=-]*)/apt$",
                      text, re.M)
    return found.group(1) if found else None


def KeyFingerprint(path, scratch):
    """Gives the primary fingerprint of the one certificate the key file at path holds, or None;
    gpg reads it in a home of its own in scratch, and starts no agent."""
    home = tempfile.mkdtemp(dir=scratch)
    shown = Run(["gpg", "--homedir", home, "--batch", "--no-autostart", "--with-colons", "--show-keys",
                 path]).stdout.splitlines()
    primaries = [line.split(":")[9] for index, line in enumerate(shown)
                 if line.startswith("fpr:") and index > 0 and shown[index - 1].startswith("pub:")]
    return primaries[0] if len(primaries) == 1 and re.fullmatch(r"[0-9A-F]{40}", primaries[0]) else None


def ZipDifferences(published, rebuilt, scratch):
    """Gives how two zips differ once each signed member of the published one has no signature."""
    found = []
    with zipfile.ZipFile(published) as left, zipfile.ZipFile(rebuilt) as right:
        if left.namelist() != right.namelist():
            return [f"members {left.namelist()} against {right.namelist()}"]
        for ours, theirs in zip(left.infolist(), right.infolist()):
            if (ours.date_time, ours.external_attr, ours.compress_type) != \
                    (theirs.date_time, theirs.external_attr, theirs.compress_type):
                found.append(f"{ours.filename}: date, attributes or compression")
            data, again = left.read(ours), right.read(theirs)
            if data != again and ours.filename.upper().endswith(SIGNED_MEMBERS):
                path = os.path.join(scratch, "published-" + os.path.basename(ours.filename))
                with open(path, "wb") as handle:
                    handle.write(data)
                with open(Unsigned(path, scratch), "rb") as handle:
                    data = handle.read()
            if data != again:
                found.append(f"{ours.filename}: contents")
    return found


def ProvenanceDifferences(published, rebuilt, folder):
    """Gives (differences, tool differences) between two provenance statements, their subjects
    aside, after checking the published subjects against the published files."""
    ours, theirs = json.load(open(published)), json.load(open(rebuilt))
    found = [f"subject {subject['name']}: not the published file's sum" for subject in ours.get("subject", [])
             if not os.path.isfile(os.path.join(folder, subject["name"]))
             or Sha256(os.path.join(folder, subject["name"])) != subject["digest"]["sha256"]]
    tools = []
    for statement in (ours, theirs):
        statement.pop("subject", None)
        dependencies = statement["predicate"]["buildDefinition"]["resolvedDependencies"]
        # A tool by its Debian package, or by its path and sum where no package holds it.
        tools.append({entry["uri"] + entry.get("digest", {}).get("sha256", "") for entry in dependencies
                      if entry.get("uri", "").startswith(("pkg:", "file:"))})
        statement["predicate"]["buildDefinition"]["resolvedDependencies"] = [
            entry for entry in dependencies if not entry.get("uri", "").startswith(("pkg:", "file:"))]
    if ours != theirs:
        found.append("the build's definition")
    changed = sorted(tools[0] ^ tools[1])
    return found, changed


def Main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=os.path.dirname(HERE))
    parser.add_argument("--sysroots")
    parser.add_argument("folder")
    options = parser.parse_args()
    folder = os.path.abspath(options.folder)
    provenances = glob.glob(os.path.join(folder, "*.intoto.json"))
    if len(provenances) != 1:
        print(f"rebuild.py: {folder} holds {len(provenances)} provenance statements, not one", file=sys.stderr)
        return 2
    # The folder is outside input: what it says must be of the form its use takes, or nothing runs.
    try:
        definition = json.load(open(provenances[0]))["predicate"]["buildDefinition"]
        commit = definition["externalParameters"]["source"]["digest"]["gitCommit"]
        epoch = definition["internalParameters"].get("SOURCE_DATE_EPOCH", "")
    except (ValueError, KeyError, TypeError):
        print(f"rebuild.py: {provenances[0]} is not a provenance statement of a release", file=sys.stderr)
        return 2
    if not re.fullmatch(r"[0-9a-f]{40}|[0-9a-f]{64}", str(commit)) or not re.fullmatch(r"[0-9]*", str(epoch)):
        print(f"rebuild.py: {provenances[0]} names no commit or time this can build: {commit!r}, {epoch!r}",
              file=sys.stderr)
        return 2
    if definition["internalParameters"].get("treeDiffersFromCommit"):
        print(f"note: the release was made from a tree that differed from {commit}: it may not be made again")
    scratch = tempfile.mkdtemp(prefix="tarmiq-rebuild.")
    try:
        return Rebuild(options, folder, commit, epoch, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def Rebuild(options, folder, commit, epoch, scratch):
    clone = os.path.join(scratch, "source")
    for step in (["git", "clone", "--quiet", "--no-checkout", options.source, clone],
                 ["git", "-C", clone, "checkout", "--quiet", "--detach", commit]):
        if Run(step).returncode != 0:
            print(f"rebuild.py: cannot check out {commit} from {options.source}", file=sys.stderr)
            return 1
    if options.sysroots:
        for made in glob.glob(os.path.join(options.sysroots, "bullseye-*")):
            shutil.copytree(made, os.path.join(clone, "build", "sysroot", os.path.basename(made)), symlinks=True)
    release = json.loads(Run([sys.executable, os.path.join(clone, "release", "manifest.py"), "json"],
                             check=True).stdout)
    settings = ["-DTARMIQ_TESTS=OFF"]
    debs = [file["name"] for file in release["files"] if file["kind"] == "deb"
            and os.path.isfile(os.path.join(folder, file["name"]))]
    maintainer = None
    if debs:
        maintainer = Run(["dpkg-deb", "-f", os.path.join(folder, debs[0]), "Maintainer"]).stdout.strip()
        if not re.fullmatch(r"[A-Za-z0-9 .,_-]+ <[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+>", maintainer):
            print(f"rebuild.py: {debs[0]} names no maintainer a release takes: {maintainer!r}", file=sys.stderr)
            return 2
        settings.append(f"-DTARMIQ_MAINTAINER={maintainer}")
    build = os.path.join(scratch, "build")
    # Dated as the release was, whatever this environment says.
    environment = dict(os.environ, SOURCE_DATE_EPOCH=epoch) if epoch else {
        name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    made = Run(["bash", os.path.join(clone, "release", "release.sh"), "--build", build, *settings], cwd=clone,
               env=environment)
    if made.returncode != 0:
        print(made.stdout + made.stderr, end="")
        print(f"rebuild.py: the release of {commit} could not be made again", file=sys.stderr)
        return 1
    rebuilt = os.path.join(build, "packages")
    print(f"made {commit} again, without keys:")
    failed = False

    def Say(verdict, name, how=""):
        nonlocal failed
        failed |= verdict in ("DIFFERS", "MISSING", "UNLISTED")
        print(f"{verdict:<12}{name}{': ' + how if how else ''}")

    # Every file of the folder is one the manifest lists, and a plain one: nothing else is read.
    listed, not_plain = {file["name"] for file in release["files"]}, set()
    for name in sorted(os.listdir(folder)):
        entry = os.lstat(os.path.join(folder, name))
        if name not in listed:
            Say("UNLISTED", repr(name) if not name.isprintable() else name, "no release holds such a file")
        elif not stat.S_ISREG(entry.st_mode):
            Say("DIFFERS", name, "not a plain file")
            not_plain.add(name)
    # The setup packages are dated by the release's own time, as release.sh dates them.
    setup = SetupPackages(clone, folder, release, str(release["released"]), maintainer, scratch) if any(
        file["kind"] in ("apt-setup", "dnf-setup") and os.path.isfile(os.path.join(folder, file["name"]))
        for file in release["files"]) else {}

    programs = {}  # a Windows preset's published signed files, in a folder
    for file in release["files"]:
        name, kind = file["name"], file["kind"]
        published, again = os.path.join(folder, name), os.path.join(rebuilt, name)
        if name in not_plain:
            continue
        if not os.path.isfile(published):
            if file["when"] == "always":
                Say("MISSING", name, "the release does not hold it")
            continue
        if kind in ("sums", "signature", "key"):
            continue
        if kind in ("apt-setup", "dnf-setup"):
            Say(*setup[name])
            continue
        if kind == "provenance":
            found, tools = ProvenanceDifferences(published, again, folder)
            Say("DIFFERS" if found else "same", name, "; ".join(found) or "its subjects aside, checked against the files")
            if tools:
                print(f"{'':<12}the tools that ran differ (no failure): {', '.join(tools)}")
            continue
        if filecmp.cmp(published, again, shallow=False):
            Say("same", name)
            continue
        if kind == "rpm":
            same = RpmWithoutSignature(published) == RpmWithoutSignature(again)
            Say("same" if same else "DIFFERS", name, "its signature header aside: the lead, header and payload"
                if same else "its lead, header or payload")
        elif kind == "zip":
            found = ZipDifferences(published, again, scratch)
            if not found:
                folder_of_signed = os.path.join(scratch, "signed-" + file["made"])
                os.makedirs(folder_of_signed, exist_ok=True)
                with zipfile.ZipFile(published) as archive:
                    for member in archive.namelist():
                        if member.upper().endswith(SIGNED_MEMBERS):
                            with open(os.path.join(folder_of_signed, os.path.basename(member)), "wb") as handle:
                                handle.write(archive.read(member))
                programs[file["made"]] = folder_of_signed
                found = RepackDifferences(build, file, published, folder_of_signed, scratch)
            Say("DIFFERS" if found else "same", name, "; ".join(found) or "once the signatures of TARMIQ.EXE and "
                "logon.ps1 are removed, and made again from the published ones")
        elif kind == "msi":
            signed = programs.get(file["made"])
            found = ["its bytes"] if signed is None else RepackDifferences(build, file, published, signed, scratch)
            Say("DIFFERS" if found else "same", name, "; ".join(found) or "made again from the published TARMIQ.EXE, "
                "every table and stream once its signature is removed")
        else:
            Say("DIFFERS", name, "its bytes")
    return 1 if failed else 0


def SetupPackages(clone, folder, release, epoch, maintainer, scratch):
    """Makes the packages that set a machine up again, with the commit's own step, from the
    folder's tarmiq.asc and the URL the published apt source names; gives, by name, the verdict
    on each (as Say takes it)."""
    names = {file["kind"]: file["name"] for file in release["files"] if file["kind"] in ("apt-setup", "dnf-setup")}
    key = os.path.join(folder, "tarmiq.asc")
    deb = os.path.join(folder, names["apt-setup"])
    url = AptSourceUrl(deb) if os.path.isfile(deb) else None
    fingerprint = KeyFingerprint(key, scratch) if os.path.isfile(key) else None
    if not (url and fingerprint and maintainer and epoch):
        why = "the release gives no URL, key, maintainer or time to make it from"
        return {name: ("DIFFERS", name, why) for name in names.values()}
    print(f"{'':<12}the setup packages: made for {url}, with the key {fingerprint}")
    output = tempfile.mkdtemp(dir=scratch)
    made = Run(["bash", os.path.join(clone, "release", "make_repository_packages.sh"), "--fingerprint", fingerprint,
                "--public-key", key, "--epoch", epoch, "--url", url, "--maintainer", maintainer, output])
    verdicts = {}
    for kind, name in names.items():
        published, again = os.path.join(folder, name), os.path.join(output, name)
        if not os.path.isfile(published):
            verdicts[name] = ("MISSING", name, "the release does not hold it")
        elif made.returncode != 0 or not os.path.isfile(again):
            verdicts[name] = ("DIFFERS", name, f"cannot be made again: {made.stderr.strip()[-300:]}")
        elif kind == "apt-setup":
            same = filecmp.cmp(published, again, shallow=False)
            verdicts[name] = ("same" if same else "DIFFERS", name, "" if same else "its bytes")
        else:
            same = RpmWithoutSignature(published) == RpmWithoutSignature(again)
            verdicts[name] = ("same" if same else "DIFFERS", name, "its signature header aside" if same
                              else "its lead, header or payload")
    return verdicts


def RepackDifferences(build, file, published, signed, scratch):
    """Packs the file's kind again in its preset's build tree, from the published signed files in
    the folder signed, and gives how it differs from the published file (an installer package
    by its tables and streams, without its signature)."""
    tree = os.path.join(build, file["made"])
    for name in os.listdir(signed):
        shutil.copy(os.path.join(signed, name), os.path.join(tree, "src", name))
    output = os.path.join(scratch, "repacked-" + file["made"] + "-" + file["kind"])
    generator = {"zip": "ZIP", "msi": "External"}[file["kind"]]
    packed = Run(["cpack", "--config", os.path.join(tree, "CPackConfig.cmake"), "-G", generator, "-B", output])
    again = os.path.join(output, file["name"])
    if packed.returncode != 0 or not os.path.isfile(again):
        return [f"cannot be packed again: {packed.stdout[-400:]}{packed.stderr[-400:]}"]
    if file["kind"] == "zip":
        return [] if filecmp.cmp(published, again, shallow=False) else ["its bytes, made from the published TARMIQ.EXE"]
    return MsiDifferences(Unsigned(published, scratch), again, scratch)


if __name__ == "__main__":
    sys.exit(Main())
