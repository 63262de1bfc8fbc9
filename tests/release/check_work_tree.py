#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Holds the release to what its provenance says, whatever the work tree hides: in a clone of
this commit, release/release.sh refuses, naming the file and before it builds anything, a change
git status does not show (a file marked skip-worktree, one marked assume-unchanged) and a file
git ignores or excludes that a build would read (an src/unistd.h in .git/info/exclude, found
before the system's by -I src; a planted byte-code file of a release step). And
release/make_provenance.py records what an earlier configuration of a build tree left in its
cache (extra compiler flags) and a compiler no Debian package holds (a wrapper first on PATH),
by its path and SHA-256, in build trees laid out as a release leaves them.

Usage: tests/release/check_work_tree.py"""

import glob
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import SOURCE, CheckArguments, Tally, manifest  # noqa: E402


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def Clone(scratch):
    clone = tempfile.mkdtemp(dir=scratch)
    Run(["git", "clone", "--quiet", SOURCE, clone], check=True)
    return clone


def SkipWorktree(clone):
    Run(["git", "-C", clone, "update-index", "--skip-worktree", "src/frontend/usage.cpp"], check=True)
    with open(os.path.join(clone, "src", "frontend", "usage.cpp"), "a") as handle:
        handle.write("// changed\n")
    return "src/frontend/usage.cpp"


def AssumeUnchanged(clone):
    Run(["git", "-C", clone, "update-index", "--assume-unchanged", "release/manifest.py"], check=True)
    with open(os.path.join(clone, "release", "manifest.py"), "a") as handle:
        handle.write("# changed\n")
    return "release/manifest.py"


def Excluded(clone):
    with open(os.path.join(clone, "src", "unistd.h"), "w") as handle:
        handle.write("#error planted\n")
    with open(os.path.join(clone, ".git", "info", "exclude"), "a") as handle:
        handle.write("src/unistd.h\n")
    return "src/unistd.h"


def ByteCode(clone):
    os.makedirs(os.path.join(clone, "release", "__pycache__"))
    with open(os.path.join(clone, "release", "__pycache__", "manifest.cpython-311.pyc"), "wb") as handle:
        handle.write(b"planted")
    return "release/__pycache__/manifest.cpython-311.pyc"


HIDDEN = [("a change to a file marked skip-worktree", SkipWorktree),
          ("a change to a file marked assume-unchanged", AssumeUnchanged),
          ("a header .git/info/exclude hides", Excluded),
          ("a byte-code file .gitignore hides", ByteCode)]


def HiddenProblems(hide, scratch):
    clone = Clone(scratch)
    if Run(["git", "-C", clone, "status", "--porcelain", "--untracked-files=all"]).stdout:
        return ["the clone differs from its commit before anything was hidden"]
    name = hide(clone)
    if Run(["git", "-C", clone, "status", "--porcelain", "--untracked-files=all"]).stdout:
        return [f"git status shows {name}: nothing is hidden"]
    build = os.path.join(clone, "build")
    result = Run(["bash", os.path.join(clone, "release", "release.sh"), "--build", build], cwd=clone)
    if result.returncode == 0 or name not in result.stderr:
        return [f"release.sh gave {result.returncode}, {result.stderr.strip()[-300:]!r}"]
    if glob.glob(os.path.join(build, "*", "CMakeCache.txt")):
        return ["release.sh configured a tree before it refused"]
    return []


def RecordedProblems(scratch):
    """Build trees as a release leaves them, one configured earlier with extra flags and a
    compiler that is a wrapper no package holds: the provenance names both."""
    build = os.path.join(scratch, "build")
    wrappers = os.path.join(scratch, "bin")
    os.makedirs(wrappers)
    wrapper = os.path.join(wrappers, "g++")
    with open(wrapper, "w") as handle:
        handle.write('#!/bin/sh\nexec /usr/bin/g++ "$@"\n')
    os.chmod(wrapper, 0o755)
    preset = manifest.Presets(manifest.Load())[0]
    tree = os.path.join(build, preset)
    os.makedirs(os.path.join(tree, "CMakeFiles", "3.25.1"))
    with open(os.path.join(tree, "CMakeCache.txt"), "w") as handle:
        handle.write(f"CMAKE_CXX_FLAGS:STRING=-DPLANTED\nCMAKE_TOOLCHAIN_FILE:FILEPATH={SOURCE}/cmake/x.cmake\n"
                     f"CMAKE_CXX_COMPILER:FILEPATH={wrapper}\nCMAKE_COMMAND:INTERNAL=/usr/bin/cmake\n")
    with open(os.path.join(tree, "CMakeFiles", "3.25.1", "CMakeCXXCompiler.cmake"), "w") as handle:
        handle.write(f'set(CMAKE_CXX_COMPILER "{wrapper}")\n')
    folder = os.path.join(build, "packages")
    os.makedirs(folder)
    output = os.path.join(folder, "provenance.json")
    made = Run([sys.executable, os.path.join(SOURCE, "release", "make_provenance.py"), "--source", SOURCE,
                "--output", output, folder])
    if made.returncode != 0:
        return [f"make_provenance.py: {made.stderr.strip()[-300:]}"]
    definition = json.load(open(output))["predicate"]["buildDefinition"]
    problems = []
    configured = definition["internalParameters"].get("configured", {}).get(preset, {})
    if configured.get("CMAKE_CXX_FLAGS") != "-DPLANTED" or \
            configured.get("CMAKE_TOOLCHAIN_FILE") != "${sourceDir}/cmake/x.cmake":
        problems.append(f"the tree's settings recorded as {configured}")
    digest = subprocess.run(["sha256sum", wrapper], capture_output=True, text=True).stdout.split()[0]
    if not any(entry.get("uri") == f"file://{wrapper}" and entry.get("digest", {}).get("sha256") == digest
               for entry in definition["resolvedDependencies"]):
        problems.append(f"the wrapper compiler is not recorded: {definition['resolvedDependencies']}")
    return problems


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        for name, hide in HIDDEN:
            tally.Check(f"release.sh refuses {name}, naming it", HiddenProblems(hide, scratch))
        tally.Check("the provenance records an earlier tree's extra flags and a wrapper compiler by path and SHA-256",
                    RecordedProblems(scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
