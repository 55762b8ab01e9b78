#!/usr/bin/env bash
# scripts/wine-run with a stand-in `wine` on PATH, told by a file what each of its starts
# does: a failed run that printed nothing on its standard output (not even the first line
# every test program prints) and on its standard error nothing or only wine's own word that
# it could not start the program never started, and is tried again (said with its count,
# three tries at most); a run that printed its first line, or said a word of its own, is
# passed on as it ended, after one start.
set -euo pipefail
script=${1:?usage: wine_run_test.sh path/to/wine-run}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in: start n does what line n of "plan" says; it counts its starts in "starts".
cat > "$work/bin/wine" <<'EOF'
#!/bin/sh
n=$(($(cat "$WORK/starts" 2>/dev/null || echo 0) + 1))
echo $n > "$WORK/starts"
case $(sed -n "${n}p" "$WORK/plan") in
  lost) echo 'wine: failed to start L"C:\\prog.exe"' >&2; exit 1 ;;
  silent) exit 3 ;;
  started) echo 'prog: started'; exit 1 ;;
  speaks) echo 'prog: cannot read its folder' >&2; exit 4 ;;
  mixed) echo 'wine: failed to start L"C:\\prog.exe"' >&2; echo 'prog: cannot read its folder' >&2; exit 4 ;;
  own) echo 'prog: started'; echo 'wine: failed to start L"C:\\other.exe"' >&2; exit 1 ;;
  pass) echo 'prog: started'; exit 0 ;;
esac
EOF
chmod +x "$work/bin/wine"
fails=0
# check <plan, one start a line> <expected exit code> <expected starts> <text expected on standard error, or "">
check() {
  printf '%s\n' $1 > "$work/plan"
  rm -f "$work/starts"
  local rc=0
  WORK=$work PATH="$work/bin:$PATH" sh "$script" prog.exe > "$work/out" 2> "$work/err" || rc=$?
  local starts
  starts=$(cat "$work/starts")
  # What the last start printed is passed on; a run started once is never said to be tried again.
  local printed=""
  case $(sed -n "${3}p" "$work/plan") in started | own | pass) printed="prog: started" ;; esac
  if [ "$rc" != "$2" ] || [ "$starts" != "$3" ] || { [ -n "$4" ] && ! grep -qF "$4" "$work/err"; } ||
     [ "$(cat "$work/out")" != "$printed" ] || { [ "$3" = 1 ] && grep -q 'trying again' "$work/err"; }; then
    echo "FAIL: plan \"$1\": exit code $rc (expected $2), $starts starts (expected $3); standard output:" >&2
    cat "$work/out" >&2
    echo "standard error:" >&2
    cat "$work/err" >&2
    fails=$((fails + 1))
  fi
}
check "lost pass" 0 2 'prog.exe did not start (try 1 of 3: wine said: wine: failed to start'
check "lost lost lost pass" 1 3 "try 2 of 3"
check "silent pass" 0 2 "prog.exe did not start (try 1 of 3: it ended with code 3 having printed nothing); trying again"
check "silent lost pass" 0 3 "prog.exe did not start (try 2 of 3: wine said"
check "silent silent silent pass" 3 3 "prog.exe ended with code 3 having printed nothing (try 3 of 3)"
check "started pass" 1 1 ""
check "own pass" 1 1 ""
check "speaks pass" 4 1 "prog: cannot read its folder"
check "mixed pass" 4 1 "prog: cannot read its folder"
check "pass" 0 1 ""
[ "$fails" -eq 0 ] || exit 1
echo "wine-run: every plan ended as expected"
