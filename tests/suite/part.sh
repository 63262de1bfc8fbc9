#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Runs one part of the whole test command, from the source folder; tests/suite/CMakeLists.txt
# says which part needs which and what may run alongside. A part that builds only builds; each
# build tree is built by one part. Exits 0 when the part passed, 77 when it was skipped (loudly:
# under CI=true the suites fail instead), anything else when it failed.
# Usage: tests/suite/part.sh PART [ARGUMENT]
set -uo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 1 ] || { echo "usage: tests/suite/part.sh PART [ARGUMENT]" >&2; exit 2; }
part=$1
shift
python=/usr/bin/python3

# The name of the one file of the release that the manifest gives these fields.
release_file() { $python release/manifest.py files "$@"; }

# Configures and builds one test preset (warnings fail it: CI's build), with the extra cache
# settings given.
build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null && cmake --build --preset "$preset"
}

# Runs a test preset's tests (built by its build part); a skipped test makes the part skipped,
# with the reason the test gave.
preset_tests() {
  local preset=$1 report=build/$1/junit.xml counts
  rm -f "$report"
  # Passed tests' output whole: their closing lines (skipped rows, re-runs) are read from it.
  ctest --preset "$preset" --parallel 2 --test-output-size-passed 1048576 --output-junit "$PWD/$report" || return 1
  counts=$($python tools/junit_counts.py "$report") || { echo "ctest left no report for $preset"; return 1; }
  tail -n +2 <<<"$counts"
  # A part that ran no test checked nothing (its preset errs on that too).
  [ "$(head -n 1 <<<"$counts" | cut -d' ' -f1)" != 0 ] || { echo "$preset ran no test"; return 1; }
  [ "$(head -n 1 <<<"$counts" | cut -d' ' -f3)" = 0 ] || return 77
}

# The preload shims of the end-to-end suite, built against Debian 11's C library for
# architecture ($1), as the released programs are.
old_library_shims() {
  cmake -S tests/shims -B "build/shims-bullseye-$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/bullseye-$1.cmake" >/dev/null && cmake --build "build/shims-bullseye-$1"
}

# Runs the whole end-to-end table on the program of the Debian package for architecture ($1),
# unpacked, with the environment that follows ($2, as env takes it).
package_end_to_end() {
  local architecture=$1 setting=$2 root status
  root=$(mktemp -d)
  chmod 755 "$root"  # one row runs the program as another user
  dpkg-deb -x "build/packages/$(release_file kind=deb "platform=linux-$architecture")" "$root" &&
    env "$setting" $python tests/e2e_posix.py "$root/usr/bin/tarmiq" "build/shims-bullseye-$architecture"/*.so
  status=$?
  rm -rf "$root"
  return $status
}

case $part in
  # The machine as prepared: the devices every tool writes to and /etc, recorded into FILE
  # before the other parts and compared with it after them.
  machine-record) $python tests/check_machine.py record "$1" ;;
  machine-compare) $python tests/check_machine.py compare "$1" ;;
  machine-guard) $python tests/check_machine.py self-test ;;

  # Debian 11's C library for both architectures, which the release builds, the old-library
  # shims, the benchmarks and the repositories check link against: made once, before them.
  sysroots) bash tools/make_sysroot.sh amd64 "$PWD/build/sysroot/bullseye-amd64" &&
              bash tools/make_sysroot.sh arm64 "$PWD/build/sysroot/bullseye-arm64" ;;
  # The Debian 11 system the amd64 package's end-to-end run takes place in.
  debian11-root) [ -d build/debian11 ] || bash tools/make_debian_root.sh "$PWD/build/debian11" ;;

  # The test presets: the Windows ones compare with the dev build's POSIX program.
  build-dev | build-sanitize | build-arm64 | build-s390x) build "${part#build-}" ;;
  build-windows-x86 | build-windows-x64)
    build "${part#build-}" -DTARMIQ_POSIX_PROGRAM="$PWD/build/dev/src/tarmiq" ;;
  tests-*) preset_tests "${part#tests-}" ;;

  # The release as release/release.sh makes it (the Windows trees already built, with their
  # tests): the Debian packages and RPMs for amd64 and arm64, both Windows zips and both
  # Windows Installer packages; the released amd64 program is hardened as the tested one, and
  # the packages are checked.
  release) bash release/release.sh ;;
  check-packages)
    $python tests/check_hardening.py build/release/src/tarmiq build/release/compile_commands.json &&
      $python tests/release/check_packages.py build/packages &&
      $python tests/check_docs.py --release build/packages . ;;
  # Each Windows Installer package installed, upgraded and removed under Wine; the x64 one also
  # over the x86 one and back.
  msi-win32) $python tests/release/e2e_msi.py "build/packages/$(release_file kind=msi platform=win32)" ;;
  msi-win64) $python tests/release/e2e_msi.py "build/packages/$(release_file kind=msi platform=win64)" \
               "build/packages/$(release_file kind=msi platform=win32)" ;;

  # The programs as their packages ship them, the whole end-to-end table: amd64 in a Debian 11
  # system (the C library it is built against), arm64 under qemu-user with Debian 11's C library.
  shims-amd64 | shims-arm64) old_library_shims "${part#shims-}" ;;
  amd64-package) package_end_to_end amd64 TARMIQ_ROOT=build/debian11 ;;
  arm64-package)
    package_end_to_end arm64 "TARMIQ_EMULATOR=qemu-aarch64-static -L $PWD/build/sysroot/bullseye-arm64" ;;

  # Both Windows programs and packages signed with a throwaway CA's certificate; the sysroot
  # made of exactly what its lock pins; the signed RPMs and apt and dnf repositories.
  signing) $python tests/release/check_signing.py ;;
  sysroot-lock) $python tests/check_sysroot.py ;;
  repositories) $python tests/release/check_repositories.py ;;
  # The README's command that builds tarmiq and runs it, as printed, in a fresh clone.
  setup-command) $python tests/check_setup_command.py ;;
  # The same commit gives the same bytes, wherever and whenever it is built.
  reproducible) bash tests/release/check_reproducible.sh ;;
  # A release refuses a tree that hides changes from git status; its provenance records what
  # an earlier configuration and a wrapper compiler would change.
  work-tree) $python tests/release/check_work_tree.py ;;
  # Half a minute of fuzzing for each target, from the committed seeds.
  fuzz) bash tools/fuzz.sh 30 ;;
  # The benchmarks keep building and running, and the budgets that callgrind and the file sizes
  # judge alike on every run (instructions, sizes, memory) hold; wall time, measured while other
  # parts run, is reported only. The charts are drawn into the build tree, so a broken one fails.
  bench)
    build bench && build/dev/bench/tarmiq_micro_benchmark --benchmark_min_time=0.01 >/dev/null &&
      $python bench/run.py --quick --charts build/charts ;;
  *) echo "tests/suite/part.sh: no part $part" >&2; exit 2 ;;
esac
