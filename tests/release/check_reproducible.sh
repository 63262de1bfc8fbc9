#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# The same commit gives the same release, wherever and whenever it is made: runs the auditor's
# rebuild (release/rebuild.py) on this tree's release folder, build/packages (which the test
# command's release part makes with release/release.sh), under another umask, in a scratch
# folder of another name, later, from a clone of this commit. The sysroots are copied from this
# tree's, which the clone's build checks file by file against the record made with them.
# Prints each file as the same or how it differs; exits 1 when any differs or is missing, or when
# the tree differs from its commit (the clone would build something else).
# Usage: tests/release/check_reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -eq 0 ] || { echo "usage: tests/release/check_reproducible.sh" >&2; exit 2; }
if [ -n "$(git status --porcelain --untracked-files=all)" ]; then
  echo "the tree differs from $(git rev-parse --short HEAD): commit first"
  exit 1
fi
[ -f build/packages/SHA256SUMS ] || { echo "build/packages holds no release: make it first (tools/test.sh does)"; exit 1; }
umask 002
exec /usr/bin/python3 release/rebuild.py --source . --sysroots build/sysroot build/packages
