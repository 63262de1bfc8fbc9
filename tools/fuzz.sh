#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each from its committed seeds for SECONDS seconds (default 60); new inputs go to a scratch
# folder, findings to build/fuzz/findings. Exits non-zero on any finding.
# Usage: tools/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in
  '' | *[!0-9]* | 0) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || exit 1
findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for target in command_line query line_output escape; do
  scratch=$(mktemp -d)
  echo "--- fuzz_$target, $seconds s"
  if build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$scratch" "fuzz/corpus/$target" >"$scratch.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$scratch.log"
  else
    tail -n 30 "$scratch.log"
    status=1
  fi
  rm -rf "$scratch" "$scratch.log"
done
exit $status
