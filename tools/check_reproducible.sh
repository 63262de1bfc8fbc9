#!/usr/bin/env bash
# Builds the current commit twice, from two clones in folders of different names and depths,
# at least a second apart and under different umasks, and compares the SHA-256 sums of the
# POSIX programs for amd64 and arm64, both Windows programs, the Debian packages, the RPMs, both
# Windows zips and both Windows Installer packages. Prints the sums
# it compared; exits 1 when any differs.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
products=(build/release/src/tarmiq build/release-arm64/src/tarmiq build/windows-x86/src/TARMIQ.EXE
          build/windows-x64/src/TARMIQ.EXE build/packages/tarmiq_1.0.0.0_amd64.deb
          build/packages/tarmiq_1.0.0.0_arm64.deb build/packages/tarmiq-1.0.0.0-1.x86_64.rpm
          build/packages/tarmiq-1.0.0.0-1.aarch64.rpm build/packages/TARMIQ-1.0.0.0-win32.zip
          build/packages/TARMIQ-1.0.0.0-win64.zip build/packages/TARMIQ-1.0.0.0-win32.msi
          build/packages/TARMIQ-1.0.0.0-win64.msi)

# Builds a clone in folder under umask mask; writes the products' sums to folder.sums.
build() {
  local folder=$1 mask=$2
  git clone -q . "$folder"
  (
    cd "$folder"
    umask "$mask"
    for preset in release release-arm64 windows-x86 windows-x64; do
      cmake --preset "$preset" && cmake --build --preset "$preset"
    done
    for preset in deb rpm deb-arm64 rpm-arm64 zip zip64 msi msi64; do
      cpack --preset "$preset"
    done
  ) >"$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
  (cd "$folder" && sha256sum "${products[@]}") >"$folder.sums"
}

build "$scratch/one/tarmiq" 022
sleep 1
build "$scratch/two/deeper/another-name" 002
echo "built twice from $(git rev-parse --short HEAD):"
paste "$scratch/one/tarmiq.sums" "$scratch/two/deeper/another-name.sums" |
  awk '{ print ($1 == $3 ? "same     " : "DIFFERS  ") $1 "  " $2; if ($1 != $3) print "         " $3 }'
cmp -s <(cut -d' ' -f1 "$scratch/one/tarmiq.sums") <(cut -d' ' -f1 "$scratch/two/deeper/another-name.sums")
