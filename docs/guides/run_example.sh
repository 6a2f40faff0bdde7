#!/usr/bin/env bash
# Runs one guide example in a fresh temporary directory and, when the example has an
# expected output (NAME.out beside it), checks that standard output is exactly that.
#   run_example.sh <program> <source file>
set -euo pipefail
prog=$(realpath "$1")
expected=$(realpath -m "${2%.cpp}.out")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
if ! timeout 30 "$prog" > stdout 2> stderr; then
  echo "$(basename "$prog") failed:"; cat stdout stderr
  exit 1
fi
if [ -f "$expected" ] && ! diff -u "$expected" stdout; then
  echo "standard output differs from $(basename "$expected") (above); standard error was:"
  cat stderr
  exit 1
fi
