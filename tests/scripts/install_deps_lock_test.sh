#!/usr/bin/env bash
# scripts/install-deps while another package run holds the package manager's lock: it waits,
# saying so, and installs once the lock is free; it gives up with advice when the lock stays
# held past VH_DEPS_LOCK_WAIT; any other apt-get failure ends it at once. apt-get, dpkg-query
# and sudo are stand-ins on PATH; the stand-in apt-get fails as the real one does while the
# test holds the lock file. Nothing here reads a clock: the lock is let go when install-deps
# has said that it waits, and each wait below is a bound that only a hang reaches.
set -euo pipefail
script=${1:?usage: install_deps_lock_test.sh path/to/install-deps}
work=$(mktemp -d)
holder= runner=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- install-deps said:" >&2; cat "$work/err" >&2 || true; exit 1; }
# Waits until the command given succeeds, or fails with the text given after a bound that
# only a hang reaches (on a loaded machine each stand-in process may take a second to start).
wait_until() {
  local what=$1 deadline=$((SECONDS + 900))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    sleep 0.1
  done
}

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# Every package is installed but sox.
for a in "$@"; do pkg=$a; done
if [ "$pkg" = sox ]; then echo -n "unknown ok not-installed"; else echo -n "install ok installed"; fi
FAKE
# Every call is noted in "attempts"; only those that succeed in "calls".
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_APT_ATTEMPTS"
if [ -e "$FAKE_APT_BROKEN" ]; then echo "E: The repository is not signed." >&2; exit 100; fi
if ! flock -n "$FAKE_APT_LOCK" true; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
echo "$*" >>"$FAKE_APT_CALLS"
FAKE
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_APT_LOCK="$work/lock" FAKE_APT_CALLS="$work/calls" \
  FAKE_APT_ATTEMPTS="$work/attempts" FAKE_APT_BROKEN="$work/broken"
touch "$work/lock"

hold_lock() {  # holds the lock in the background until let go
  rm -f "$work/held"
  # The subshell becomes the sleep that holds the lock, so ending it frees the lock.
  (exec 9>"$work/lock"; flock 9; touch "$work/held"; exec sleep 100000) >/dev/null 2>&1 &
  holder=$!
  wait_until "the lock could not be taken for the test" test -e "$work/held"
}
let_go() { kill "$holder"; wait "$holder" 2>/dev/null || true; holder=; }

# Held until install-deps says it waits, then let go: it retries and installs the one
# missing package.
rm -f "$work/calls" "$work/attempts"
hold_lock
"$script" 2>"$work/err" &
runner=$!
said_or_ended() { grep -q "waiting for it" "$work/err" || ! kill -0 "$runner" 2>/dev/null; }
wait_until "nothing said about waiting while the lock was held, and still running" said_or_ended
grep -q "waiting for it" "$work/err" || fail "nothing said about waiting while the lock was held"
let_go
status=0
wait "$runner" || status=$?
runner=
[ "$status" -eq 0 ] || fail "exit code $status after the lock was let go"
grep -q "It is held by process 4242" "$work/err" || fail "the holder of the lock was not named"
grep -q "free again" "$work/err" || fail "nothing said when the lock came free"
[ "$(grep -c '^update' "$work/attempts")" -ge 2 ] || fail "apt-get update was not tried again: $(cat "$work/attempts")"
[ "$(cat "$work/calls")" = "$(printf 'update -qq\ninstall -y -qq --no-install-recommends sox')" ] ||
  fail "apt-get calls: $(cat "$work/calls")"

# Held past a wait of 1 s (until the test ends): gives up with advice and installs nothing.
rm -f "$work/calls" "$work/attempts"
hold_lock
status=0
VH_DEPS_LOCK_WAIT=1 "$script" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "reported success while the lock stayed held"
grep -q "gave up after waiting 1 s" "$work/err" || fail "no word of giving up"
grep -q "then run this again" "$work/err" || fail "no word of what to do"
[ ! -e "$work/calls" ] || fail "apt-get ran while the lock was held: $(cat "$work/calls")"
let_go

# Any other failure is not waited on: apt-get is called once and its failure is the result.
rm -f "$work/calls" "$work/attempts"
touch "$work/broken"
status=0
"$script" 2>"$work/err" || status=$?
[ "$status" -eq 100 ] || fail "exit code $status for a broken repository, not apt-get's 100"
grep -q "The repository is not signed" "$work/err" || fail "apt-get's own error was not shown"
! grep -q "waiting" "$work/err" || fail "waited on a failure that is not a lock"
[ "$(cat "$work/attempts")" = "update -qq" ] || fail "apt-get was called more than once: $(cat "$work/attempts")"
echo "install-deps waits for the lock, gives up with advice, and fails at once otherwise"
