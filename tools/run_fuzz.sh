#!/usr/bin/env bash
# Runs every fuzz target in <dir> for <seconds> each, growing its corpus in fuzz/corpus/<name>_fuzz/.
set -euo pipefail
dir="$1"; seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
for t in "$dir"/fuzz_*; do
  [ -x "$t" ] || continue
  name="$(basename "$t")"; name="${name#fuzz_}_fuzz"
  corpus="$root/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  "$t" "$corpus" -max_total_time="$seconds" -print_final_stats=1 2>&1 | tail -n 4
done
