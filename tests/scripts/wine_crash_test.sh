#!/usr/bin/env bash
# scripts/wine-run with the real wine in the suite's wine prefix (WINEPREFIX, as
# scripts/test-windows exports it), as CTest runs every Windows test program:
# - a stand-in program with no handler of its own that prints its first line and then writes
#   to address 0, or aborts, fails its run; one that ends well passes (its standard output is
#   its first line alone: no debugger wrote there);
# - a test of the suite's program that exists only to crash fails its run with the program's
#   own report of the fault.
# Each is started once (it printed its first line), and the stand-in never speaks again after
# its crash.
set -euo pipefail
usage="usage: wine_crash_test.sh path/to/wine-run path/to/crash_stand_in.exe path/to/vexhold_tests.exe"
script=${1:?$usage}
stand_in=${2:?$usage}
tests=${3:?$usage}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
# check <"fail" or "pass": what the run must do> <its standard output: "only" or "first" line>
#       <that line> <text its standard error must hold, or ""> <program> [arguments...]
check() {
  local must=$1 which=$2 line=$3 said=$4
  shift 4
  local rc=0
  sh "$script" "$@" > "$work/out" 2> "$work/err" || rc=$?
  # A Windows program ends its lines with a carriage return and a line feed.
  tr -d '\r' < "$work/out" > "$work/out.text"
  local printed
  if [ "$which" = only ]; then printed=$(cat "$work/out.text"); else printed=$(head -n 1 "$work/out.text"); fi
  local ok=1
  case $must in
    fail) [ "$rc" -ne 0 ] || ok=0 ;;
    pass) [ "$rc" -eq 0 ] || ok=0 ;;
  esac
  [ "$printed" = "$line" ] || ok=0
  [ -z "$said" ] || grep -qF "$said" "$work/err" || ok=0
  ! grep -q 'trying again' "$work/err" || ok=0
  ! grep -q '^crash_stand_in:' "$work/err" || ok=0
  if [ "$ok" -eq 0 ]; then
    echo "FAIL: \"$*\" was to $must its run, and it ended with code $rc (WINEPREFIX=${WINEPREFIX:-unset}); standard output:" >&2
    cat "$work/out.text" >&2
    echo "standard error:" >&2
    cat "$work/err" >&2
    fails=$((fails + 1))
  else
    echo "wine-run: \"$*\" ended with code $rc"
  fi
}
check fail only "crash_stand_in: started" "" "$stand_in" write
check fail only "crash_stand_in: started" "" "$stand_in" abort
check pass only "crash_stand_in: started" "" "$stand_in" pass
check fail first "vexhold_tests: started" "FATAL: host access violation at " \
  "$tests" --gtest_filter=CrashingChild.DISABLED_WritesToAddressZero --gtest_also_run_disabled_tests
[ "$fails" -eq 0 ] || exit 1
echo "wine-run: every crash and abort failed its run"
