#!/usr/bin/env bash
# Checks that docs/format_errors.md still quotes, for every test its table names, the first
# error line this compiler prints for it (less the file:line:column prefix), so the table
# cannot drift from the messages of the format front.
#   check_table.sh <c++ compiler> <repository root>
# Exits 77 (a skip) for a compiler the table does not quote: it shows g++ 12 and clang 14.
set -uo pipefail
cxx="$1"
root="$2"
doc="$root/docs/format_errors.md"

version="$("$cxx" --version | head -n 1)"
case "$version" in
  *clang*) column=5 want="clang version 14." ;;
  *) column=4 want=") 12." ;;
esac
if [[ "$version" != *"$want"* ]]; then
  echo "the table quotes g++ 12 and clang 14, not: $version"
  exit 77
fi

# Table rows end with the test's link: | mistake | example | g++ | clang | [`name`](...) |
# An escaped "\|" inside a cell is a "|" of the message.
mapfile -t rows < <(grep -E '^\|.*\[`[a-z_]+`\]\(\.\./tests/compile_fail/' "$doc")
if [ ${#rows[@]} -eq 0 ]; then
  echo "no rows found in $doc"
  exit 1
fi

failures=0
for row in "${rows[@]}"; do
  name="$(sed -E 's/.*\[`([a-z_]+)`\].*/\1/' <<<"$row")"
  quoted="$(sed 's/\\|/\x01/g' <<<"$row" | awk -F'|' -v c="$column" '{ print $c }' |
            sed -E 's/^ *`+ //; s/ `+ *$//; s/\x01/|/g')"
  actual="$(LC_ALL=C "$cxx" -std=c++20 -fsyntax-only -I"$root" "$root/tests/compile_fail/$name.cpp" 2>&1 |
            grep -m 1 'error:')"
  actual="error:${actual#*error:}"  # less the prefix, up to the first "error:"
  if [ "$quoted" != "$actual" ]; then
    echo "$name: the table says"
    echo "  $quoted"
    echo "but $cxx prints"
    echo "  $actual"
    failures=$((failures + 1))
  fi
done
echo "${#rows[@]} rows checked, $failures out of date"
[ "$failures" -eq 0 ]
