#!/usr/bin/env bash
# Regenerates the Unicode tables and the test fixture from the Unicode Character Database 13.0.0
# (npm package @unicode/unicode-13.0.0, installed into a temporary folder and removed after).
#
#   bash tools/unicode/regenerate.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm install --no-audit --no-fund --silent @unicode/unicode-13.0.0@2.0.7 >/dev/null)
node "$root/tools/unicode/gen_tables.mjs" "$tmp/node_modules/@unicode/unicode-13.0.0" "$root"
