#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Writes OUTPUT, the provenance of the release in FOLDER: an in-toto Statement v1 with the SLSA
provenance v1 predicate, whose subjects are every file of FOLDER with its SHA-256 (the sums,
their signature, the public key and OUTPUT itself aside: SHA256SUMS covers OUTPUT, and its
signature covers both), and whose build definition names the source commit (and whether the
tree differed from it), cmake/bullseye.lock with its SHA-256, and the Debian packages and
versions of the tools that build and pack the release. Nothing in it depends on when or where
it is written, so that it repeats as the packages do.

Usage: make_provenance.py --source DIR --output FILE FOLDER"""

import argparse
import hashlib
import json
import os
import subprocess

# The Debian packages whose programs build, pack and sign the release.
TOOLS = ["cmake", "ninja-build", "g++", "g++-aarch64-linux-gnu", "g++-mingw-w64-i686-win32",
         "g++-mingw-w64-x86-64-win32", "dpkg-dev", "rpm", "msitools", "python3", "reuse", "osslsigncode", "gnupg"]
# Files checked by the key's fingerprint rather than listed.
UNLISTED = {"SHA256SUMS", "SHA256SUMS.asc", "tarmiq.asc"}


def Sha256(path):
    with open(path, "rb") as handle:
        return hashlib.file_digest(handle, "sha256").hexdigest()


def Git(source, *arguments):
    return subprocess.run(["git", "-C", source, *arguments], capture_output=True, text=True).stdout.strip()


def ToolVersions():
    """Gives each installed tool package as a package URL; a package that is not installed is
    left out."""
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Version}\t${Architecture}\n",
                              *TOOLS], capture_output=True, text=True).stdout
    tools = []
    for line in listing.splitlines():
        status, package, version, architecture = line.split("\t")
        if status.startswith("ii"):
            tools.append({"uri": f"pkg:deb/debian/{package}@{version}?arch={architecture}", "name": package})
    return tools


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
                    "presets": ["release", "release-arm64", "windows-x86", "windows-x64"],
                },
                "internalParameters": {
                    "SOURCE_DATE_EPOCH": os.environ.get("SOURCE_DATE_EPOCH", ""),
                    "treeDiffersFromCommit": bool(Git(source, "status", "--porcelain", "--untracked-files=no")),
                },
                "resolvedDependencies": [
                    {"uri": "git+tarmiq", "digest": {"gitCommit": commit}},
                    {"name": "cmake/bullseye.lock", "digest": {"sha256": Sha256(lock)}},
                    *ToolVersions(),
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
