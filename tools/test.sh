#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Prepares the machine (tools/prepare.sh), builds every configuration and runs every test; ends
# with one line that totals the test runs. Each part says how long it took. Under CI=true a
# skipped suite is a failure: the machine must give every suite what it needs.
# With --quick, on a machine already prepared: the loop for a change to the program, which
# builds the dev preset and runs its unit, end-to-end and static tests (not the memcheck pass),
# then runs each fuzzer once over its committed seeds; nothing is installed.
# Usage: tools/test.sh [--quick]
set -uo pipefail
cd "$(dirname "$0")/.."
case "$*" in
  "" | --quick) ;;
  *) echo "usage: tools/test.sh [--quick]" >&2; exit 2 ;;
esac

if [ "$*" = --quick ]; then
  { cmake --preset dev >/dev/null && cmake --build --preset dev; } || exit 1
  ctest --preset dev --parallel "$(nproc)" --label-exclude memcheck || exit 1
  bash tools/fuzz.sh --seeds || exit 1
  echo "quick: passed"
  exit 0
fi

bash tools/prepare.sh || exit 1
prepared=$SECONDS
# The machine as prepared: the devices every tool writes to and /etc, compared after the tests.
machine_state=$(mktemp)
/usr/bin/python3 tests/check_machine.py record "$machine_state" || exit 1

# The Debian 11 system that the amd64 package's end-to-end run takes place in is made meanwhile,
# while the builds keep the processors busy: debootstrap waits mostly on the archive.
debian_root_log=$(mktemp)
debian_root_maker=""
if [ ! -d build/debian11 ]; then
  bash tools/make_debian_root.sh build/debian11 >"$debian_root_log" 2>&1 &
  debian_root_maker=$!
fi
part_started=""
# Names the next part, after saying how long the last one took.
part() {
  [ -z "$part_started" ] || echo "    ($((SECONDS - part_started)) s)"
  part_started=$SECONDS
  echo "=== $1"
}

passed=0 failed=0 skipped=0
skips=()
log=$(mktemp)
trap 'rm -f "$log" "$debian_root_log" "$machine_state"' EXIT

# Runs one test preset and adds its counts, read from ctest's JUnit report, to the totals; a
# configuration that does not build, or whose tests leave no report, counts as one failure.
run_preset() {
  local preset=$1 report=$PWD/build/$1/junit.xml
  part "$preset"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; } >"$log" 2>&1; then
    cat "$log"
    echo "build of $preset failed"
    failed=$((failed + 1))
    return
  fi
  rm -f "$report"
  ctest --preset "$preset" --output-junit "$report"
  local counts passed_here failed_here skipped_here
  if ! counts=$(/usr/bin/python3 tools/junit_counts.py "$report"); then
    echo "ctest left no report for $preset"
    failed=$((failed + 1))
    return
  fi
  read -r passed_here failed_here skipped_here <<<"$(head -n 1 <<<"$counts")"
  while read -r line; do [ -n "$line" ] && skips+=("$preset: $line"); done < <(tail -n +2 <<<"$counts")
  passed=$((passed + passed_here))
  failed=$((failed + failed_here))
  skipped=$((skipped + skipped_here))
}

# Counts one check that is not a test preset.
count() {
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

run_preset dev
run_preset sanitize
run_preset windows-x86
run_preset windows-x64
# The other architectures' programs, under qemu-user: arm64 as it ships, s390x for byte order.
run_preset arm64
run_preset s390x

# The Debian packages and RPMs for amd64 and arm64, both Windows zips and both Windows Installer
# packages, built from the release configurations and checked. CI's release build also fails on
# a warning; a user's plain build does not.
part packages
packages_build() {
  local preset
  for preset in release release-arm64; do
    cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
      cmake --build --preset "$preset" >>"$log" 2>&1 || { cat "$log"; return 1; }
  done
  for preset in deb rpm deb-arm64 rpm-arm64 zip zip64 msi msi64; do
    cpack --preset "$preset" >>"$log" 2>&1 || { cat "$log"; return 1; }
  done
  # The released amd64 program, built against the old C library, is hardened as the tested one.
  /usr/bin/python3 tests/check_hardening.py build/release/src/tarmiq build/release/compile_commands.json \
    >>"$log" || { cat "$log"; return 1; }
  /usr/bin/python3 tests/check_packages.py build/packages
}
count packages_build

# Counts a check that may end in a loud SKIPPED line (exit 77) where this machine cannot run
# its architecture (under CI=true the suite fails instead); name says which.
count_or_skip() {
  local name=$1
  shift
  "$@"
  case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)); skips+=("$name: SKIPPED, this machine cannot run it") ;;
    *) failed=$((failed + 1)) ;;
  esac
}

# Each Windows Installer package, installed, upgraded and removed under Wine; the x64 one also
# over the x86 one and back.
win32_msi=(build/packages/TARMIQ-*-win32.msi)
win64_msi=(build/packages/TARMIQ-*-win64.msi)
part "$(basename "${win32_msi[0]}") under Wine"
count_or_skip "$(basename "${win32_msi[0]}")" /usr/bin/python3 tests/e2e_msi.py "${win32_msi[0]}"
part "$(basename "${win64_msi[0]}") under Wine, and over the win32 one"
count_or_skip "$(basename "${win64_msi[0]}")" /usr/bin/python3 tests/e2e_msi.py "${win64_msi[0]}" "${win32_msi[0]}"

# Both Windows programs and packages signed with a throwaway CA's certificate, and checked.
part signing
count /usr/bin/python3 tests/check_signing.py

# The sysroot of the released Linux programs: made of exactly what its lock pins, from a signed
# archive alone, and never in a folder of anyone else's.
part "sysroot pinned by its lock"
count /usr/bin/python3 tests/check_sysroot.py

# The RPMs signed with a throwaway OpenPGP key, and the signed apt and dnf repositories made of
# the packages, taken and refused by apt-get and dnf in scratch roots.
part "signed RPMs, apt and dnf repositories"
count /usr/bin/python3 tests/check_repositories.py

# The preload shims of the end-to-end suite, built against Debian 11's C library for
# architecture ($1), as the released programs are; prints where they are.
old_library_shims() {
  local folder=build/shims-bullseye-$1
  cmake -S tests/shims -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/bullseye-$1.cmake" >/dev/null &&
    cmake --build "$folder" >>"$log" 2>&1 || { cat "$log" >&2; return 1; }
  echo "$folder"
}

# Runs the whole end-to-end table on the program of the Debian package for architecture ($1),
# unpacked, with the environment that follows ($2, as env takes it).
package_end_to_end() {
  local architecture=$1 setting=$2 root shims status
  shims=$(old_library_shims "$architecture") || return 1
  root=$(mktemp -d)
  chmod 755 "$root"  # one row runs the program as another user
  dpkg-deb -x "build/packages/tarmiq_1.0.0.0_$architecture.deb" "$root" &&
    env "$setting" /usr/bin/python3 tests/e2e_posix.py "$root/usr/bin/tarmiq" "$shims"/*.so
  status=$?
  rm -rf "$root"
  return $status
}

# The amd64 program as its package ships it runs the whole end-to-end table in a Debian 11
# system (glibc 2.31: the C library it is built against), which debootstrap made meanwhile.
part "amd64 package, end to end in Debian 11"
amd64_package() {
  if [ -n "$debian_root_maker" ] && ! wait "$debian_root_maker"; then
    cat "$debian_root_log"
    echo "could not make the Debian 11 system"
    return 1
  fi
  package_end_to_end amd64 TARMIQ_ROOT=build/debian11
}
count amd64_package

# The arm64 program as its package ships it runs the whole table under qemu-user, with Debian
# 11's C library for arm64 (the release build's sysroot).
part "arm64 package, end to end on Debian 11's C library"
arm64_package() {
  package_end_to_end arm64 "TARMIQ_EMULATOR=qemu-aarch64-static -L $PWD/build/sysroot/bullseye-arm64"
}
count_or_skip "arm64 package" arm64_package

# The same commit gives the same bytes, wherever and whenever it is built.
part reproducible
count bash tools/check_reproducible.sh

# Half a minute of fuzzing for each target, from the committed seeds; any finding fails. Longer
# runs: tools/fuzz.sh SECONDS.
part fuzz
count bash tools/fuzz.sh 30

# The benchmarks must keep building and running, and the budgets that callgrind and the file
# sizes judge alike on every run (instructions, sizes, memory) must hold; wall time, from so
# few runs, is reported only. The charts are drawn into the build tree, so a broken one fails.
part bench
bench() {
  cmake --preset bench >/dev/null && cmake --build --preset bench >"$log" 2>&1 &&
    build/dev/bench/tarmiq_micro_benchmark --benchmark_min_time=0.01 >/dev/null &&
    /usr/bin/python3 bench/run.py --quick --charts build/charts ||
    { cat "$log"; echo "the benchmarks did not run, or a budget does not hold"; return 1; }
}
count bench

# Nothing above may have changed the machine: /dev/null, /dev/zero and /dev/full are still
# those devices and /etc is as prepared; the guard itself must see a removed device.
part "the machine as it was"
count /usr/bin/python3 tests/check_machine.py self-test
count /usr/bin/python3 tests/check_machine.py compare "$machine_state"

part summary
for line in ${skips[@]+"${skips[@]}"}; do echo "$line"; done
echo "prepared the machine in $prepared s; took $((SECONDS - prepared)) s after that"
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
