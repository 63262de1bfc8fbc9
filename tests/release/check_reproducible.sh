#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Builds the current commit once more, from a clone in a folder of another name and depth, at
# least a second later and under another umask, and compares the SHA-256 sums of its products
# with those of this tree's build (which tools/test.sh makes first): the POSIX programs for
# amd64 and arm64, both Windows programs, the Debian packages, the RPMs, both Windows zips and
# both Windows Installer packages, the SPDX document of the sources and the provenance. The clone builds the
# programs without their tests, which the tree's build has already run. Prints the sums it
# compared; exits 1 when any differs or is missing, or when the tree differs from its commit
# (the clone would build something else).
# Usage: tests/release/check_reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -eq 0 ] || { echo "usage: tests/release/check_reproducible.sh" >&2; exit 2; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "the tree differs from $(git rev-parse --short HEAD): commit first"
  exit 1
fi
products=(build/release/src/tarmiq build/release-arm64/src/tarmiq build/windows-x86/src/TARMIQ.EXE
          build/windows-x64/src/TARMIQ.EXE build/packages/tarmiq_1.0.0.0_amd64.deb
          build/packages/tarmiq_1.0.0.0_arm64.deb build/packages/tarmiq-1.0.0.0-1.x86_64.rpm
          build/packages/tarmiq-1.0.0.0-1.aarch64.rpm build/packages/TARMIQ-1.0.0.0-win32.zip
          build/packages/TARMIQ-1.0.0.0-win64.zip build/packages/TARMIQ-1.0.0.0-win32.msi
          build/packages/TARMIQ-1.0.0.0-win64.msi build/packages/tarmiq-1.0.0.0.spdx
          build/packages/tarmiq-1.0.0.0.intoto.json)
for product in "${products[@]}"; do
  [ -f "$product" ] || { echo "$product is missing: build the packages first (tools/test.sh does)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sha256sum "${products[@]}" >"$scratch/tree.sums"

clone=$scratch/deeper/another-name tree=$PWD
git clone -q . "$clone"
sleep 1
(
  cd "$clone"
  umask 002
  # The release configurations read the tree's sysroots (made of what the lock pins, and
  # checked so by tests/check_sysroot.py) rather than fetch them again.
  cmake --preset release -DTARMIQ_TESTS=OFF -DTARMIQ_SYSROOT="$tree/build/sysroot/bullseye-amd64" &&
    cmake --build --preset release
  cmake --preset release-arm64 -DTARMIQ_TESTS=OFF -DTARMIQ_SYSROOT="$tree/build/sysroot/bullseye-arm64" &&
    cmake --build --preset release-arm64
  for preset in windows-x86 windows-x64; do
    cmake --preset "$preset" -DTARMIQ_TESTS=OFF && cmake --build --preset "$preset"
  done
  for preset in deb rpm deb-arm64 rpm-arm64 zip zip64 msi msi64; do
    cpack --preset "$preset"
  done
) >"$scratch/clone.log" 2>&1 || { cat "$scratch/clone.log"; exit 1; }
(cd "$clone" && sha256sum "${products[@]}") >"$scratch/clone.sums"

echo "built again from $(git rev-parse --short HEAD):"
paste "$scratch/tree.sums" "$scratch/clone.sums" |
  awk '{ print ($1 == $3 ? "same     " : "DIFFERS  ") $1 "  " $2; if ($1 != $3) print "         " $3 }'
cmp -s <(cut -d' ' -f1 "$scratch/tree.sums") <(cut -d' ' -f1 "$scratch/clone.sums")
