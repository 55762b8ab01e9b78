#!/usr/bin/env bash
# Runs every benchmark of the given program once and briefly, each in a process of its own
# (the benchmarks of one source share their set-up, those of different sources do not share
# a process), and fails when one of them ends other than normally. The figures are not judged.
#   bench/run_each.sh <vexhold_bench>
set -uo pipefail
program=$1
mapfile -t names < <("$program" --benchmark_list_tests=true 2>/dev/null | grep -v '^HLE:')
if [ ${#names[@]} -eq 0 ]; then
  echo "run_each: $program lists no benchmarks" >&2
  exit 1
fi
failed=0
for name in "${names[@]}"; do
  pattern="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  if ! out=$("$program" --benchmark_filter="$pattern" --benchmark_min_time=0.001 2>&1); then
    echo "run_each: $name failed:" >&2
    printf '%s\n' "$out" | tail -n 20 >&2
    failed=$((failed + 1))
  elif ! printf '%s\n' "$out" | grep -q "^${name%%/*}"; then
    echo "run_each: $name did not run" >&2
    failed=$((failed + 1))
  fi
done
echo "run_each: ${#names[@]} benchmarks, $failed failed"
[ "$failed" -eq 0 ]
