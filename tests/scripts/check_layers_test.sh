#!/usr/bin/env bash
# scripts/check-layers on small source trees: includes down the layers and within a folder
# pass; an include up the layers fails, naming the file, the line and the header; a listed
# exception passes, and one whose include is gone fails, as does a folder that is no layer.
set -euo pipefail
check=${1:?usage: check_layers_test.sh path/to/check-layers}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- check-layers said:" >&2; cat "$work/said" >&2 || true; exit 1; }
src=$work/src
mkdir -p "$src/platform" "$src/runtime" "$src/toolbox" "$src/enhancements" "$src/game/world"
printf '#include "platform/host.h"\n#include "runtime/local.h"\n#include <vector>\n' >"$src/runtime/startup.cpp"
printf '#include "toolbox/dialog.h"\n#include "game/world/map.h"\n#include "runtime/startup.h"\n' \
  >"$src/enhancements/hooks.cpp"
printf '#include "world_local.h"\n#include "toolbox/quickdraw.h"\n' >"$src/game/world/map.cpp"
printf '#include "runtime/startup.h"\nint main() {}\n' >"$src/main.cpp"
: >"$work/none.txt"

expect() {  # expect <exit code> <exceptions file> [text the output must hold]
  local status=0
  "$check" "$src" "$2" >"$work/said" 2>&1 || status=$?
  [ "$status" -eq "$1" ] || fail "exit code $status, not $1"
  [ $# -lt 3 ] || grep -qF -- "$3" "$work/said" || fail "no \"$3\" in what was said"
}

expect 0 "$work/none.txt"

# The start-up reaching up to the enhancements, on its third line.
printf '#include "platform/host.h"\n\n  #  include "enhancements/hooks.h" // up\n' >"$src/runtime/startup.cpp"
expect 1 "$work/none.txt" 'src/runtime/startup.cpp:3: includes "enhancements/hooks.h": runtime may include only platform runtime'

printf '# waits to be turned round\nruntime/startup.cpp -> enhancements/hooks.h  # the hooks\n' >"$work/listed.txt"
expect 0 "$work/listed.txt" "but the 1 listed"

# Turned round: the listed line must go.
printf '#include "platform/host.h"\n' >"$src/runtime/startup.cpp"
expect 1 "$work/listed.txt" '"runtime/startup.cpp -> enhancements/hooks.h" is listed in listed.txt but no longer included'

# A header inside a game module's subfolder is still the game's layer.
printf '#include "enhancements/smooth.h"\n' >"$src/game/world/map.h"
expect 1 "$work/none.txt" 'src/game/world/map.h:1: includes "enhancements/smooth.h"'
rm "$src/game/world/map.h"

mkdir "$src/extras" && : >"$src/extras/x.cpp"
expect 1 "$work/none.txt" 'folder "extras" is no known layer'
echo "check-layers passes includes down the layers and fails the first one up"
