#!/usr/bin/env bash
# Installs the Debian packages a build needs, and only those that are missing.
#   setup_deps.sh base    compiler, CMake, GoogleTest (make test / make demo)
#   setup_deps.sh clang   clang and its sanitizer and fuzzer runtimes
#   setup_deps.sh bench   Google Benchmark and the peer libraries the benchmarks compare against
#   setup_deps.sh docs    doxygen, for the API reference (make docs)
# Each set is the union of the package lists (one name per line) in tools/deps/<set>/*.txt.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
set_name="${1:-base}"
[ -d "$here/deps/$set_name" ] || { echo "setup_deps.sh: unknown set '$set_name'" >&2; exit 2; }

mapfile -t want < <(cat "$here/deps/$set_name"/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing missing packages: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || {
  $sudo apt-get update -q >/dev/null 2>&1
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
