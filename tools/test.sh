#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds every configuration and runs every
# test; ends with one line that totals the test runs.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev util-linux mount hostname iproute2
          g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64 wine32:i386 python3-pefile
          libbenchmark-dev valgrind hyperfine time grepcidr clang libclang-rt-14-dev
          groff-base dpkg-dev file lintian devscripts git perl python3-matplotlib)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
. /etc/os-release
backports=${VERSION_CODENAME:-bookworm}-backports

# The i386 half of Wine comes from Debian's i386 architecture; qemu-user, which runs it where
# the kernel cannot execute 32-bit code, from backports, whose version is fast enough for
# Wine. Backports comes from the same archive as the machine's own sources.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
if ! grep -rqs -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  archive=$(awk '/^URIs:/ && !/security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$archive" ] || archive=$(awk '$1 == "deb" && !/security/ {
      for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null)
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$archive" "$backports" \
    /usr/share/keyrings/debian-archive-keyring.gpg | $sudo tee /etc/apt/sources.list.d/tarmiq-backports.sources >/dev/null
fi
missing=()
for package in "${packages[@]}" qemu-user-static; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${packages[@]}" &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q -t "$backports" qemu-user-static ||
    { echo "could not install: ${missing[*]}"; exit 1; }
fi
# Says why, when 32-bit Wine cannot run here; its test then says so too.
$sudo bash tools/setup_wine32.sh

passed=0 failed=0 skipped=0
skips=()
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs one test preset and adds its counts, read from ctest's JUnit report, to the totals; a
# configuration that does not build, or whose tests leave no report, counts as one failure.
run_preset() {
  local preset=$1 report=$PWD/build/$1/junit.xml
  echo "=== $preset"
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

# The Debian package and both Windows zips, built from the release configurations and checked.
# CI's release build also fails on a warning; a user's plain build does not.
echo "=== packages"
packages_build() {
  cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
    cmake --build --preset release >"$log" 2>&1 &&
    cpack --preset deb >>"$log" 2>&1 && cpack --preset zip >>"$log" 2>&1 &&
    cpack --preset zip64 >>"$log" 2>&1 &&
    /usr/bin/python3 tests/check_packages.py build/packages || { cat "$log"; return 1; }
}
count packages_build

# The same commit gives the same bytes, wherever and whenever it is built.
echo "=== reproducible"
count bash tools/check_reproducible.sh

# A minute of fuzzing for each target, from the committed seeds; any finding fails.
echo "=== fuzz"
count bash tools/fuzz.sh 60

# The benchmarks must keep building and running, and the budgets that callgrind and the file
# sizes judge alike on every run (instructions, sizes, memory) must hold; wall time, from so
# few runs, is reported only. The charts are drawn into the build tree, so a broken one fails.
echo "=== bench"
bench() {
  cmake --preset bench >/dev/null && cmake --build --preset bench >"$log" 2>&1 &&
    build/bench/bench/tarmiq_micro_benchmark --benchmark_min_time=0.01 >/dev/null &&
    /usr/bin/python3 bench/run.py --quick --charts build/charts ||
    { cat "$log"; echo "the benchmarks did not run, or a budget does not hold"; return 1; }
}
count bench

for line in ${skips[@]+"${skips[@]}"}; do echo "$line"; done
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
