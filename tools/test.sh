#!/usr/bin/env bash
# Installs what the tests need (Debian packages), builds every configuration and runs every
# test; ends with one line that totals the test runs.
set -uo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev util-linux mount hostname iproute2
          g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64 python3-pefile
          libbenchmark-dev valgrind hyperfine time grepcidr clang libclang-rt-14-dev
          groff-base dpkg-dev file)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" ||
    { echo "could not install: ${missing[*]}"; exit 1; }
fi

passed=0 failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs one test preset and adds its counts to the totals; a configuration that does not
# build counts as one failure.
run_preset() {
  local preset=$1
  echo "=== $preset"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; } >"$log" 2>&1; then
    cat "$log"
    echo "build of $preset failed"
    failed=$((failed + 1))
    return
  fi
  ctest --preset "$preset" 2>&1 | tee "$log"
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    return
  fi
  local failures total
  failures=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$((passed + total - failures))
  failed=$((failed + failures))
}

run_preset dev
run_preset sanitize
run_preset windows-x86
run_preset windows-x64

# The Debian package and the Windows zip, built from the release configurations and checked.
echo "=== packages"
if cmake --preset release >/dev/null && cmake --build --preset release >"$log" 2>&1 &&
   cpack --preset deb >>"$log" 2>&1 && cpack --preset zip >>"$log" 2>&1 &&
   /usr/bin/python3 tests/check_packages.py build/packages; then
  passed=$((passed + 1))
else
  cat "$log"
  failed=$((failed + 1))
fi

# A minute of fuzzing for each target, from the committed seeds; any finding fails.
echo "=== fuzz"
if bash tools/fuzz.sh 60; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

# The benchmarks must keep building and running; their figures are reported, not judged here.
echo "=== bench"
if cmake --preset bench >/dev/null && cmake --build --preset bench >"$log" 2>&1 &&
   build/bench/bench/tarmiq_micro_benchmark --benchmark_min_time=0.01 >/dev/null &&
   python3 bench/run.py --quick; then
  passed=$((passed + 1))
else
  cat "$log"
  echo "the benchmarks did not run"
  failed=$((failed + 1))
fi

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
