#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each from its committed seeds for SECONDS seconds (default 60), as many at once as the machine
# has cores; new inputs go to scratch folders, findings to build/fuzz/findings. Exits non-zero
# on any finding. With --seeds, each target runs once over each committed seed, and no more.
# Usage: tools/fuzz.sh [SECONDS | --seeds]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ "$seconds" = --seeds ] ||
  case $seconds in
    '' | *[!0-9]* | 0) echo "usage: tools/fuzz.sh [SECONDS | --seeds]" >&2; exit 2 ;;
  esac
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz >/dev/null || exit 1
targets=(command_line query line_output escape)

if [ "$seconds" = --seeds ]; then
  for target in "${targets[@]}"; do
    # Given files, a fuzzer runs each once and stops.
    build/fuzz/fuzz/fuzz_$target fuzz/corpus/$target/* >/dev/null 2>&1 ||
      { echo "fuzz_$target fails on a committed seed: build/fuzz/fuzz/fuzz_$target fuzz/corpus/$target/*"; exit 1; }
  done
  echo "--- each fuzzer ran once over its seeds"
  exit 0
fi
findings=build/fuzz/findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one target; its output goes to scratch/TARGET.log, and its status to scratch/TARGET.status.
fuzz() {
  local target=$1
  mkdir "$scratch/$target"
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$scratch/$target" "fuzz/corpus/$target" >"$scratch/$target.log" 2>&1
  echo $? >"$scratch/$target.status"
}

cores=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n; done
  fuzz "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  echo "--- fuzz_$target, $seconds s"
  if [ "$(cat "$scratch/$target.status")" -eq 0 ]; then
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log"
  else
    tail -n 30 "$scratch/$target.log"
    status=1
  fi
done
exit $status
