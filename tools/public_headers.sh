#!/usr/bin/env bash
# Prints the headers a program that uses the library needs, one path a line, sorted: the public
# headers (those `vrel/vrel.h` includes, `vrel/vrel.h` itself and `vrel/abi.h`) and every library
# header they include in turn. The install rule installs exactly these.
#   tools/public_headers.sh [--interface] [source dir]
# With --interface: the public headers alone, without the library headers they include.
set -euo pipefail
interface=0
if [ "${1:-}" = --interface ]; then interface=1; shift; fi
cd "${1:-$(dirname "$0")/..}"
if [ $interface = 1 ]; then
  { echo vrel/vrel.h; echo vrel/abi.h
    sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"(vrel\/[^"]+)".*/\1/p' vrel/vrel.h; } | sort -u
  exit 0
fi
declare -A seen=()
todo=(vrel/vrel.h vrel/abi.h)
while [ ${#todo[@]} -gt 0 ]; do
  h="${todo[0]}"; todo=("${todo[@]:1}")
  [ -n "${seen[$h]:-}" ] && continue
  seen[$h]=1
  while IFS= read -r inc; do
    [ -z "${seen[$inc]:-}" ] && [ -f "$inc" ] && todo+=("$inc")
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"(vrel\/[^"]+)".*/\1/p' "$h")
done
printf '%s\n' "${!seen[@]}" | sort
