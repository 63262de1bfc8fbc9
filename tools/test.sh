#!/usr/bin/env bash
# Prepares the machine (tools/prepare.sh), builds every configuration and runs every test; ends
# with one line that totals the test runs.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/prepare.sh || exit 1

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
