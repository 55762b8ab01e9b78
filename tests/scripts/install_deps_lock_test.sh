#!/usr/bin/env bash
# scripts/install-deps while another package run holds the package manager's lock: it waits,
# saying so, and installs once the lock is free; it gives up with advice when the lock stays
# held past VH_DEPS_LOCK_WAIT; any other apt-get failure ends it at once. apt-get, dpkg-query
# and sudo are stand-ins on PATH; the stand-in apt-get fails as the real one does while the
# test holds the lock file.
set -euo pipefail
script=${1:?usage: install_deps_lock_test.sh path/to/install-deps}
work=$(mktemp -d)
holder=
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- install-deps said:" >&2; cat "$work/err" >&2 || true; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# Every package is installed but sox.
for a in "$@"; do pkg=$a; done
if [ "$pkg" = sox ]; then echo -n "unknown ok not-installed"; else echo -n "install ok installed"; fi
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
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
export PATH="$work/bin:$PATH" FAKE_APT_LOCK="$work/lock" FAKE_APT_CALLS="$work/calls" FAKE_APT_BROKEN="$work/broken"
touch "$work/lock"

hold_lock() {  # holds the lock for $1 seconds in the background
  # The subshell becomes the sleep that holds the lock, so ending it frees the lock.
  (exec 9>"$work/lock"; flock 9; exec sleep "$1") >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 50); do flock -n "$work/lock" true || return 0; sleep 0.1; done
  fail "the lock could not be taken for the test"
}

# Held for 3 s with the default wait: waits, then installs the one missing package.
hold_lock 3
start=$SECONDS
status=0
"$script" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status while the lock was held for 3 s"
grep -q "waiting for it" "$work/err" || fail "nothing said about waiting"
grep -q "It is held by process 4242" "$work/err" || fail "the holder of the lock was not named"
[ $((SECONDS - start)) -ge 2 ] || fail "did not wait for the lock"
[ "$(cat "$work/calls")" = "$(printf 'update -qq\ninstall -y -qq --no-install-recommends sox')" ] ||
  fail "apt-get calls: $(cat "$work/calls")"
wait "$holder"; holder=

# Held past a wait of 1 s: gives up with advice and installs nothing.
rm -f "$work/calls"
hold_lock 30
status=0
VH_DEPS_LOCK_WAIT=1 "$script" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "reported success while the lock stayed held"
grep -q "gave up after waiting 1 s" "$work/err" || fail "no word of giving up"
grep -q "then run this again" "$work/err" || fail "no word of what to do"
[ ! -e "$work/calls" ] || fail "apt-get ran while the lock was held: $(cat "$work/calls")"
kill "$holder"; wait "$holder" 2>/dev/null || true; holder=

# Any other failure is not waited on.
touch "$work/broken"
start=$SECONDS
status=0
"$script" 2>"$work/err" || status=$?
[ "$status" -eq 100 ] || fail "exit code $status for a broken repository, not apt-get's 100"
grep -q "The repository is not signed" "$work/err" || fail "apt-get's own error was not shown"
! grep -q "waiting" "$work/err" || fail "waited on a failure that is not a lock"
[ $((SECONDS - start)) -lt 2 ] || fail "took $((SECONDS - start)) s to fail"
echo "install-deps waits for the lock, gives up with advice, and fails fast otherwise"
