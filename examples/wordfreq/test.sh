#!/usr/bin/env bash
# Runs wordfreq over files made in a fresh temporary directory: counts, the frequency list,
# a file larger than the read buffer (checked against wc), and the failure paths.
set -euo pipefail
prog=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'The cat sat.\r\nthe dog, the CAT!\n\n--- Δέλτα δέλτα\n' > a.txt
printf 'one two\nthree' > b.txt   # no final newline
: > empty.txt

"$prog" -n 4 a.txt b.txt empty.txt > out 2> err || fail "exit code $? for readable files"
[ ! -s err ] || fail "unexpected standard error: $(cat err)"
expected='  lines   words    bytes  file
      4      10       59  a.txt
      2       3       13  b.txt
      0       0        0  empty.txt
      6      13       72  total

8 distinct words; the 4 most frequent:
      3  the
      2  cat
      2  δέλτα
      1  dog'
[ "$(cat out)" = "$expected" ] || fail "output differs:
$(diff <(echo "$expected") out)"

# Many lines across the 8 KiB read buffer: the counts agree with wc.
for i in $(seq 1 3000); do echo "word$((i % 7)) filler line $i"; done > big.txt
read -r wl ww wc_bytes _ < <(wc -l -w -c big.txt)
line=$("$prog" -n 1 big.txt | sed -n 2p)
read -r l w b _ <<< "$line"
[ "$l $w $b" = "$wl $ww $wc_bytes" ] || fail "big.txt: got '$l $w $b', wc says '$wl $ww $wc_bytes'"
"$prog" -n 1 big.txt | grep -qx '   3000  filler' || fail "big.txt: 'filler' is not the top word"

# A missing file is reported and skipped; the others are still counted.
set +e
"$prog" missing.txt b.txt > out 2> err; rc=$?
set -e
[ "$rc" = 1 ] || fail "missing file: exit code $rc, want 1"
grep -q '^wordfreq: missing.txt: No such file or directory' err || fail "missing file: stderr was '$(cat err)'"
grep -q '  b.txt$' out || fail "missing file: b.txt was not counted"

# Usage errors.
for args in "" "-n" "-n x a.txt"; do
  set +e
  # shellcheck disable=SC2086
  "$prog" $args > out 2> err; rc=$?
  set -e
  [ "$rc" = 2 ] || fail "args '$args': exit code $rc, want 2"
  grep -q '^usage: wordfreq' err || fail "args '$args': no usage line"
done
echo "wordfreq: ok"
