#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Writes OUTPUT, the provenance of the release in FOLDER: an in-toto Statement v1 with the SLSA
provenance v1 predicate, whose subjects are every file of FOLDER with its SHA-256 (the sums,
their signature, the public key and OUTPUT itself aside: SHA256SUMS covers OUTPUT, and its
signature covers both), and whose build definition names the source commit (and whether the
tree differed from it: a file changed, staged or not tracked, ignored files aside), cmake/bullseye.lock
with its SHA-256, and the Debian packages and versions of the tools that built and packed the
release: the compilers each build tree of the release (FOLDER's siblings, as release/release.sh
makes them) was configured with, the assembler, linker and run-time files those compilers take
(asked of each compiler), and the programs that pack and sign; each found by the real path of
what ran, with dpkg, or, where no package holds it (a wrapper first on PATH), by that path and
its SHA-256. The settings each tree was configured with that change what it builds (flags,
toolchain, sysroot, build type: CONFIGURED_SETTINGS), whoever gave them, the command line of
this release or an earlier run's, are recorded too, with the source folder written as
${sourceDir}. Nothing in it depends on when or where it is written, so that it repeats as the
packages do.

Usage: make_provenance.py --source DIR --output FILE FOLDER"""

import argparse
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess

import manifest

# The release's build trees, beside its folder.
PRESETS = manifest.Presets(manifest.Load())
# What each build tree's cache names that ran; its compilers are in the files CMake wrote of
# each language (CMakeFiles/VERSION/CMakeCXXCompiler.cmake and the like).
CACHED_PROGRAMS = ["CMAKE_COMMAND", "CMAKE_CPACK_COMMAND", "CMAKE_MAKE_PROGRAM", "CMAKE_AR", "CMAKE_OBJDUMP"]
# What a compiler runs and links in, asked of it: its programs, then its files.
COMPILER_PROGRAMS = ["cc1plus", "as", "ld"]
COMPILER_FILES = ["libstdc++.a", "libgcc.a", "crt2.o", "libmsvcrt.a", "libkernel32.a", "libssp.a"]
# The programs that pack, sign and check the release, found on PATH as the scripts find them.
PATH_PROGRAMS = ["dpkg-deb", "rpmbuild", "rpmsign", "wixl", "faketime", "osslsigncode", "gpg", "gpgv", "python3",
                 "reuse", "createrepo_c", "gzip", "xz"]
# The cache settings of a build tree that change what it builds.
CONFIGURED_SETTINGS = re.compile(r"CMAKE_(C|CXX|RC)_FLAGS(_[A-Z]+)?|CMAKE_(EXE|SHARED|MODULE|STATIC)_LINKER_FLAGS(_[A-Z]+)?"
                                 r"|CMAKE_TOOLCHAIN_FILE|CMAKE_SYSROOT|CMAKE_BUILD_TYPE|CMAKE_INTERPROCEDURAL_OPTIMIZATION"
                                 r"|CMAKE_(C|CXX)_COMPILER_LAUNCHER|TARMIQ_SYSROOT")
# The sums, and what is checked by the key's fingerprint, rather than listed.
UNLISTED = {file["name"] for file in manifest.Load()["files"] if file["kind"] in ("sums", "signature", "key")}


def Sha256(path):
    with open(path, "rb") as handle:
        return hashlib.file_digest(handle, "sha256").hexdigest()


def Git(source, *arguments):
    return subprocess.run(["git", "-C", source, *arguments], capture_output=True, text=True).stdout.strip()


def Cached(cache, name):
    """Gives a build tree's cache setting name, or ""."""
    found = re.search(rf"^{name}:[A-Z]+=(.*)$", cache, re.MULTILINE)
    return found.group(1) if found else ""


def Compilers(tree):
    """Gives the compilers a build tree was configured with, and the linker CMake found for them."""
    found = set()
    for language_file in glob.glob(os.path.join(tree, "CMakeFiles", "*", "CMake*Compiler.cmake")):
        text = open(language_file).read()
        found.update(re.findall(r'^set\(CMAKE_(?:C|CXX|RC)_COMPILER "([^"]+)"\)$', text, re.MULTILINE))
        found.update(re.findall(r'^set\(CMAKE_LINKER "([^"]+)"\)$', text, re.MULTILINE))
    return sorted(found)


def ProgramsThatRan(folder):
    """Gives the real paths of the files that built and packed the release in folder."""
    paths = set()
    for preset in PRESETS:
        cache_path = os.path.join(os.path.dirname(os.path.abspath(folder)), preset, "CMakeCache.txt")
        if not os.path.isfile(cache_path):
            continue
        cache = open(cache_path).read()
        for program in [Cached(cache, name) for name in CACHED_PROGRAMS] + Compilers(os.path.dirname(cache_path)):
            if program and shutil.which(program):
                paths.add(os.path.realpath(shutil.which(program)))
        for compiler in Compilers(os.path.dirname(cache_path)):
            if "windres" in compiler or compiler.endswith("ld"):
                continue
            for option, names in (("-print-prog-name=", COMPILER_PROGRAMS), ("-print-file-name=", COMPILER_FILES)):
                for asked in names:
                    answer = subprocess.run([compiler, option + asked], capture_output=True, text=True).stdout.strip()
                    found = answer if os.path.isabs(answer) else shutil.which(answer)
                    if found and os.path.exists(found):
                        paths.add(os.path.realpath(found))
    for program in PATH_PROGRAMS:
        if shutil.which(program):
            paths.add(os.path.realpath(shutil.which(program)))
    return sorted(paths)


def ToolVersions(folder):
    """Gives the Debian package of each file that built and packed the release, as a package URL,
    and each file no package holds by its path and SHA-256."""
    packages, unowned = set(), []
    for path in ProgramsThatRan(folder):
        # A merged /usr: dpkg may know the file by its path before the merge.
        unmerged = re.sub(r"^/usr/(bin|sbin|lib)/", r"/\1/", path)
        owners = subprocess.run(["dpkg-query", "-S", path, unmerged], capture_output=True, text=True).stdout
        found = {owner.strip() for line in owners.splitlines() if ": " in line and not line.startswith("diversion ")
                 for owner in line.split(": ")[0].split(",")}
        packages.update(found)
        if not found and os.path.isfile(path):
            unowned.append({"uri": f"file://{path}", "name": os.path.basename(path), "digest": {"sha256": Sha256(path)}})
    tools = []
    for package in sorted(packages):
        listing = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${Version}\t${Architecture}", package],
                                 capture_output=True, text=True).stdout
        if listing:
            name, version, architecture = listing.split("\t")
            tools.append({"uri": f"pkg:deb/debian/{name}@{version}?arch={architecture}", "name": name})
    return tools + unowned


def ConfiguredSettings(source, folder):
    """Gives, for each build tree of the release, the cache settings of CONFIGURED_SETTINGS that
    are not empty."""
    settings = {}
    for preset in PRESETS:
        cache_path = os.path.join(os.path.dirname(os.path.abspath(folder)), preset, "CMakeCache.txt")
        if not os.path.isfile(cache_path):
            continue
        found = re.findall(r"^([A-Za-z_][A-Za-z0-9_]*):[A-Z]+=(.+)$", open(cache_path).read(), re.MULTILINE)
        settings[preset] = {name: value.replace(os.path.realpath(source), "${sourceDir}")
                            for name, value in sorted(found) if CONFIGURED_SETTINGS.fullmatch(name)}
    return settings


def Statement(source, folder, output):
    subjects = [{"name": name, "digest": {"sha256": Sha256(os.path.join(folder, name))}}
                for name in sorted(os.listdir(folder))
                if name not in UNLISTED and name != os.path.basename(output) and os.path.isfile(os.path.join(folder, name))]
    commit = Git(source, "rev-parse", "HEAD")
    lock = os.path.join(source, "cmake", "bullseye.lock")
    return {
        "_type": "https://in-toto.io/Statement/v1",
        "subject": subjects,
        "predicateType": "https://slsa.dev/provenance/v1",
        "predicate": {
            "buildDefinition": {
                "buildType": "https://tarmiq.invalid/provenance/cmake-presets/v1",
                "externalParameters": {
                    "source": {"uri": "git+tarmiq", "digest": {"gitCommit": commit}},
                    "presets": PRESETS,
                },
                "internalParameters": {
                    "SOURCE_DATE_EPOCH": os.environ.get("SOURCE_DATE_EPOCH", ""),
                    "treeDiffersFromCommit": bool(Git(source, "status", "--porcelain", "--untracked-files=all")),
                    "configured": ConfiguredSettings(source, folder),
                },
                "resolvedDependencies": [
                    {"uri": "git+tarmiq", "digest": {"gitCommit": commit}},
                    {"name": "cmake/bullseye.lock", "digest": {"sha256": Sha256(lock)}},
                    *ToolVersions(folder),
                ],
            },
            "runDetails": {"builder": {"id": "https://tarmiq.invalid/builder/cpack-presets"}},
        },
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("folder")
    options = parser.parse_args()
    statement = Statement(options.source, options.folder, options.output)
    with open(options.output, "w") as handle:
        json.dump(statement, handle, indent=2, sort_keys=True)
        handle.write("\n")


if __name__ == "__main__":
    main()
