#!/usr/bin/env bash
# Runs the process runner over real commands in a fresh temporary directory: a success, a
# failure with standard error, one ended by a signal, one that cannot start, and two sleepers
# that must overlap (the commands run at once, and each is timed on its own).
set -euo pipefail
prog=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; sed 's/^/  out: /' out >&2 || true; exit 1; }

set +e
timeout 30 "$prog" /bin/echo hello world \
  -- /bin/sh -c 'echo first; echo second; echo oops >&2; exit 3' \
  -- /bin/sh -c 'kill -KILL $$' \
  -- "$dir/no-such-program" \
  -- /bin/sh -c 'pwd > where' > out 2> err
rc=$?
set -e
[ "$rc" = 1 ] || fail "exit code $rc, want 1 (some commands failed)"
[ ! -s err ] || fail "standard error: $(cat err)"
row() { grep -E "^ $1  " out || fail "no row $1"; }
# (number, status, time, bytes out, bytes err, first line, command)
row 1 | grep -Eq '^ 1  exit code: 0 +[0-9.]+(ns|µs|ms|s) +12 +0  hello world +"/bin/echo" "hello" "world"$' || fail "row 1"
row 2 | grep -Eq '^ 2  exit code: 3 +[0-9.]+(ns|µs|ms|s) +13 +5  first +"/bin/sh" "-c" ' || fail "row 2"
row 3 | grep -Eq '^ 3  signal: 9 +[0-9.]+(ns|µs|ms|s) +0 +0 ' || fail "row 3"
row 4 | grep -Eq '^ 4  No such file or directory \(os error [0-9]+\) .*"'"$dir"'/no-such-program"$' || fail "row 4"
row 5 | grep -Eq '^ 5  exit code: 0 ' || fail "row 5"
[ "$(cat where)" = "$dir" ] || fail "the child did not run in the runner's directory"
grep -qx -- '--- standard error of #2 ---' out || fail "no standard error section for #2"
[ "$(grep -A1 -x -- '--- standard error of #2 ---' out | tail -n 1)" = oops ] || fail "#2's standard error"
[ "$(grep -c -- '--- standard error of' out)" = 1 ] || fail "standard error sections for silent commands"
[ "$(tail -n 1 out)" = "2 of 5 commands succeeded" ] || fail "summary '$(tail -n 1 out)'"

# Two one-second sleepers run at once: each is timed near 1 s, the whole run well below 2 s.
start=$(date +%s%N)
timeout 30 "$prog" /bin/sh -c 'sleep 1' -- /bin/sh -c 'sleep 1' > out || fail "sleepers failed"
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$took_ms" -lt 1800 ] || fail "the sleepers took ${took_ms} ms together: not run at once"
[ "$(grep -cE '^ [12]  exit code: 0 +1\.[0-7]s ' out)" = 2 ] || fail "sleepers' timings"
[ "$(tail -n 1 out)" = "2 of 2 commands succeeded" ] || fail "sleepers' summary"

# Usage: nothing to run, or an empty command between separators.
for args in "" "/bin/true --" "-- /bin/true"; do
  set +e
  # shellcheck disable=SC2086
  "$prog" $args > out 2> err; rc=$?
  set -e
  [ "$rc" = 2 ] || fail "args '$args': exit code $rc, want 2"
  grep -q '^usage: runner' err || fail "args '$args': no usage line"
done
echo "runner: ok"
