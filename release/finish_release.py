#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""The release-wide step, run once on the finished release FOLDER (release/release.sh runs it
after every package step): refuses a folder that holds a file the manifest does not list for a
package step, a link or a folder, or that lacks one of the packages every release has; writes
the SPDX document of the sources in SOURCE (every file with its licence, copyright and
checksum, as reuse reads them), then the provenance (release/make_provenance.py), then
SHA256SUMS over exactly those files, in sha256sum's format. A signature and key of earlier sums
would not hold for these: they go. reuse names its document by a random UUID and dates it now;
here it is named by its own contents and dated by SOURCE_DATE_EPOCH, so that the same sources
give the same document. Exits 1, naming what it refused, with no SHA256SUMS left behind.

Usage: finish_release.py --source SOURCE FOLDER"""

import argparse
import datetime
import hashlib
import os
import re
import subprocess
import sys

import manifest

HERE = os.path.dirname(os.path.abspath(__file__))


def Fail(message):
    print(f"finish_release.py: {message}", file=sys.stderr)
    sys.exit(1)


def Spdx(source, name, epoch):
    document = subprocess.run(["reuse", "--root", source, "spdx"], capture_output=True, text=True)
    if document.returncode != 0:
        Fail(f"reuse spdx failed: {document.stderr.strip()}")
    text = re.sub(r"\n(DocumentNamespace|DocumentName|Created):[^\n]*", "", document.stdout)
    digest = hashlib.sha256(text.encode()).hexdigest()
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    identifier = "SPDXID: SPDXRef-DOCUMENT\n"
    text = text.replace(identifier, f"{identifier}DocumentNamespace: https://tarmiq.invalid/spdxdocs/{digest}\n"
                                    f"DocumentName: {name}\n", 1)
    return re.sub(r"\n(Creator: Tool:[^\n]*)", lambda found: f"\n{found.group(1)}\nCreated: {created}", text, count=1)


def Main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("folder")
    options = parser.parse_args()
    folder = options.folder
    release = manifest.Load()
    made_here = {file["name"]: file["kind"] for file in manifest.Files(release, made="finish")}
    signing = {file["name"] for file in manifest.Files(release, made="sign")}
    packages = {file["name"] for file in manifest.Packages(release) + manifest.Files(release, made="repository-packages")}
    for name in signing | {"SHA256SUMS"}:
        if os.path.lexists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name not in packages | set(made_here) or os.path.islink(path) or not os.path.isfile(path):
            Fail(f"the release folder {folder} holds {name}, which no package step makes: it is not summed, nor is "
                 f"anything else; release into a folder of the packages alone")
    missing = [file["name"] for file in manifest.Packages(release)
               if file["when"] == "always" and not os.path.isfile(os.path.join(folder, file["name"]))]
    if missing:
        Fail(f"the release folder {folder} lacks {', '.join(missing)}")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", release["released"]))
    (spdx,) = [name for name, kind in made_here.items() if kind == "spdx"]
    (provenance,) = [name for name, kind in made_here.items() if kind == "provenance"]
    with open(os.path.join(folder, spdx), "w") as handle:
        handle.write(Spdx(options.source, spdx.removesuffix(".spdx"), epoch))
    subprocess.run([sys.executable, os.path.join(HERE, "make_provenance.py"), "--source", options.source,
                    "--output", os.path.join(folder, provenance), folder], check=True)
    lines = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as handle:
            lines.append(f"{hashlib.file_digest(handle, 'sha256').hexdigest()}  {name}\n")
    with open(os.path.join(folder, "SHA256SUMS"), "w") as handle:
        handle.writelines(lines)


if __name__ == "__main__":
    Main()
