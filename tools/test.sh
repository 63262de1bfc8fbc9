#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Prepares the machine (tools/prepare.sh), then builds every configuration and runs every test
# in one ctest run of tests/suite, which ends with ctest's own summary: each part's time, and
# the parts that failed or were skipped. Under CI=true a skipped suite is a failure: the
# machine must give every suite what it needs.
# With --quick, on a machine already prepared: the loop for a change to the program, which
# builds the dev preset and runs its unit, end-to-end and static tests (not the memcheck pass),
# then runs each fuzzer once over its committed seeds; nothing is installed. Without root the
# end-to-end rows run in a user namespace, and the one that needs another user id is skipped:
# the last line then names it. A test that is skipped whole (no user namespaces) fails the loop.
# Usage: tools/test.sh [--quick]
set -uo pipefail
cd "$(dirname "$0")/.."
case "$*" in
  "" | --quick) ;;
  *) echo "usage: tools/test.sh [--quick]" >&2; exit 2 ;;
esac

if [ "$*" = --quick ]; then
  failed() { echo "quick: failed: $*"; exit 1; }
  # A developer may pick end-to-end rows by TARMIQ_ROWS: the last line says so, as a pass of
  # those rows alone is no pass of the loop's.
  chosen=${TARMIQ_ROWS+"; the end-to-end rows were only those TARMIQ_ROWS='$TARMIQ_ROWS' chose"}
  { cmake --preset dev >/dev/null && cmake --build --preset dev; } || failed "the dev preset did not build, see above"
  report=$PWD/build/dev/quick.xml
  rm -f "$report"
  ctest --preset dev --parallel "$(nproc)" --label-exclude memcheck --test-output-size-passed 1048576 \
    --output-junit "$report" || failed "ctest's tests, named above$chosen"
  counts=$(python3 tools/junit_counts.py "$report") || failed "ctest left no report"
  bash tools/fuzz.sh --seeds || failed "a fuzzer on its seeds, see above"
  skipped=$(tail -n +2 <<<"$counts" | grep -e ': SKIPPED: ' -e ': skipped - ' || true)
  if [ "$(head -n 1 <<<"$counts" | cut -d' ' -f3)" != 0 ]; then
    echo "$skipped"
    failed "a test was skipped whole, see above"
  fi
  if [ -n "$skipped" ]; then
    echo "$skipped"
    echo "quick: skipped $(grep -c '' <<<"$skipped") rows, named above; everything else passed$chosen"
    exit 0
  fi
  echo "quick: passed$chosen"
  exit 0
fi

bash tools/prepare.sh || exit 1
echo "prepared the machine in $SECONDS s"
# Every process the parts start inherits this; the machine's guard finds by it any still running
# at the end (a daemon such as gpg-agent that a step never ended).
export TARMIQ_TEST_COMMAND="$$.$(date +%s)"
# No part leaves Python's byte code in the tree, which release.sh refuses as hidden files.
export PYTHONDONTWRITEBYTECODE=1
# Three parts at once on two processors: most parts wait on Wine, qemu or the archive more than
# they compute, and the builds fill what is left.
cmake -S tests/suite -B build/suite >/dev/null || exit 1
ctest --test-dir build/suite --parallel 3 --output-on-failure
