#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Reads release/manifest.json, the one record of the release: its version, the package
release number, the release's time, vendor, default maintainer (the packages' "Name <address>",
which a release replaces with the organisation's) and Windows Installer upgrade code, and every file
of a release folder with its platform, its kind and the step that makes it ("made": a build
preset, whose kind names the cpack generator; "repository-packages"; "finish", the release-wide
step; "sign"). A file whose "when" is "url" is made only with the repositories' URL, one whose
"when" is "key" only with the OpenPGP key. Every step and check of the release reads it here,
or through release/manifest.cmake, and nowhere else writes these facts.

As a program, prints one fact per line for the shell scripts:
  manifest.py FACT              version, packageRelease, released, vendor, upgradeCode, name
  manifest.py files [made=STEP] [kind=KIND] [platform=PLATFORM] [when=WHEN]
                                the file names, in the manifest's order
  manifest.py json              the whole manifest, each file's name written out
  manifest.py packages          the names of the files the build presets' package steps make
  manifest.py patterns          a regular expression for each file's name, of any version
  manifest.py presets [kind=KIND] [platform=PLATFORM]
                                the build presets that make packages (of that kind)
  manifest.py generators PRESET the cpack generators of the files a build preset makes
Exits 2 on a fact or a filter it does not know."""

import json
import os
import re
import sys

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "manifest.json")
# How cpack makes each kind of package that a build preset makes.
GENERATORS = {"deb": "DEB", "rpm": "RPM", "zip": "ZIP", "msi": "External"}
FACTS = ("name", "version", "packageRelease", "released", "vendor", "maintainer", "upgradeCode")
# The steps that are not build presets.
STEPS = ("repository-packages", "finish", "sign")


def Load():
    """Gives the manifest, each file's name written out with the version and release number (its
    "template" the name as written), and a file without "when" given "when": "always"."""
    with open(PATH) as handle:
        manifest = json.load(handle)
    for file in manifest["files"]:
        file["template"] = file["name"]
        file["name"] = file["name"].format(version=manifest["version"], packageRelease=manifest["packageRelease"])
        file.setdefault("when", "always")
    return manifest


def Files(manifest, **wanted):
    """Gives the manifest's files whose fields have the values given."""
    return [file for file in manifest["files"] if all(file.get(key) == value for key, value in wanted.items())]


def Pattern(file):
    """Gives a regular expression for the name of a file of the manifest, of any version: an
    earlier release's file."""
    assert re.fullmatch(r"[A-Za-z0-9_.{}-]+", file["template"]), file["template"]
    return "^" + file["template"].replace(".", r"\.").replace("{version}", r"[0-9]+(\.[0-9]+)*").replace(
        "{packageRelease}", "[0-9]+") + "$"


def Packages(manifest):
    """Gives the files that the build presets' package steps make, in the manifest's order."""
    return [file for file in manifest["files"] if file["made"] not in STEPS]


def Presets(manifest):
    """Gives the build presets that make the release's packages, in the manifest's order."""
    return list(dict.fromkeys(file["made"] for file in Packages(manifest)))


def Main(arguments):
    manifest = Load()
    if len(arguments) == 1 and arguments[0] in FACTS:
        print(manifest[arguments[0]])
    elif arguments[:1] == ["files"] and all(argument.partition("=")[0] in ("made", "kind", "platform", "when")
                                            for argument in arguments[1:]):
        wanted = dict(argument.split("=", 1) for argument in arguments[1:])
        print("\n".join(file["name"] for file in Files(manifest, **wanted)))
    elif arguments == ["json"]:
        print(json.dumps(manifest))
    elif arguments == ["packages"]:
        print("\n".join(file["name"] for file in Packages(manifest)))
    elif arguments == ["patterns"]:
        print("\n".join(Pattern(file) for file in manifest["files"]))
    elif arguments[:1] == ["presets"] and all(argument.partition("=")[0] in ("kind", "platform")
                                              for argument in arguments[1:]):
        wanted = dict(argument.split("=", 1) for argument in arguments[1:])
        print("\n".join(Presets({"files": Files(manifest, **wanted)})))
    elif len(arguments) == 2 and arguments[0] == "generators":
        kinds = dict.fromkeys(file["kind"] for file in Files(manifest, made=arguments[1]))
        print("\n".join(GENERATORS[kind] for kind in kinds))
    else:
        print(__doc__.split("As a program, ")[1], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
