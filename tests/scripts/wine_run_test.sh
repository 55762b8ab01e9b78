#!/usr/bin/env bash
# scripts/wine-run with a stand-in `wine` on PATH, told by a file what each of its starts
# does: only wine's own word that it could not start the program, with nothing on the
# program's standard output, is tried again (said with its count, three tries at most); a
# program that ended at once having printed nothing, or that printed wine's words itself,
# is passed on as it ended, after one start.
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
  own) echo 'prog: starting'; echo 'wine: failed to start L"C:\\other.exe"' >&2; exit 1 ;;
  pass) echo 'prog: passed'; exit 0 ;;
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
  if [ "$rc" != "$2" ] || [ "$starts" != "$3" ] || { [ -n "$4" ] && ! grep -qF "$4" "$work/err"; }; then
    echo "FAIL: plan \"$1\": exit code $rc (expected $2), $starts starts (expected $3); standard error:" >&2
    cat "$work/err" >&2
    fails=$((fails + 1))
  fi
}
check "lost pass" 0 2 "wine could not start prog.exe (try 1 of 3"
check "lost lost lost pass" 1 3 "try 2 of 3"
check "silent pass" 3 1 "prog.exe ended with code 3 having printed nothing"
check "own pass" 1 1 ""
check "pass" 0 1 ""
[ "$fails" -eq 0 ] || exit 1
echo "wine-run: every plan ended as expected"
