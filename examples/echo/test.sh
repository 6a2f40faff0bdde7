#!/usr/bin/env bash
# Starts the echo server on a loopback port of the system's choosing (read from its first
# output line), holds one idle connection open while three clients run at once (each is
# served on its own thread, so none waits for the idle one), and checks every echo and the
# server's reports. Every step is bounded in time.
set -euo pipefail
prog=$(realpath "$1")
dir=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; [ -f server.out ] && sed 's/^/  server: /' server.out >&2; exit 1; }

timeout 30 "$prog" serve 127.0.0.1:0 --connections 4 > server.out 2> server.err &
server=$!
for _ in $(seq 1 100); do
  [ -s server.out ] && break
  sleep 0.05
done
first=$(head -n 1 server.out)
[[ $first =~ ^listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]] || fail "first line was '$first'"
port=${BASH_REMATCH[1]}
[ "$port" != 0 ] || fail "the server reports port 0"
addr=127.0.0.1:$port

exec 3<>"/dev/tcp/127.0.0.1/$port"   # connection 1: idle while the others are served

long=$(head -c 20000 /dev/zero | tr '\0' 'x')   # longer than one read buffer
timeout 15 "$prog" send "$addr" "hello there" "  spaced  out  " "δέλτα ☃" > c1.out &
c1=$!
timeout 15 "$prog" send "$addr" "$long" > c2.out &
c2=$!
timeout 15 "$prog" send "$addr" > c3.out &   # connects and sends nothing
c3=$!
wait "$c1" || fail "client 1 failed"
wait "$c2" || fail "client 2 failed"
wait "$c3" || fail "client 3 failed"
[ "$(cat c1.out)" = $'hello there\n  spaced  out  \nδέλτα ☃' ] || fail "client 1 got '$(cat c1.out)'"
[ "$(cat c2.out)" = "$long" ] || fail "client 2's long line came back changed ($(wc -c < c2.out) bytes)"
[ ! -s c3.out ] || fail "client 3 got '$(cat c3.out)'"

exec 3>&-   # the idle connection goes: the server has had its four
wait "$server" || fail "server exit code $?"
server=
[ ! -s server.err ] || fail "server wrote to standard error: $(cat server.err)"
[ "$(grep -c '^#[1-4] 127\.0\.0\.1:[0-9]*: ' server.out)" = 4 ] || fail "want four connection reports"
grep -q '^#1 127\.0\.0\.1:[0-9]*: 0 lines, 0 bytes$' server.out || fail "no report for the idle connection"
grep -q ': 1 lines, 20001 bytes$' server.out || fail "no report for the long line"
# 3 + 1 lines; bytes: "hello there\n" 12, "  spaced  out  \n" 16, "δέλτα ☃\n" 15, the long line 20001.
[ "$(tail -n 1 server.out)" = "served 4 connections: 4 lines, 20044 bytes" ] || fail "summary '$(tail -n 1 server.out)'"

# Nobody listens any more: the client reports the refusal.
set +e
timeout 15 "$prog" send "$addr" "late" > late.out 2> late.err; rc=$?
set -e
[ "$rc" = 1 ] || fail "client to a closed port: exit code $rc, want 1"
grep -q "^echo: $addr: Connection refused" late.err || fail "client to a closed port: '$(cat late.err)'"
echo "echo: ok"
