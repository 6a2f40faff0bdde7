#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and compiles a program against the installed
# headers alone: every header a public header includes must have been installed.
#   tools/check_install.sh <build dir> <c++ compiler>
set -euo pipefail
build="$1"; cxx="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$prefix/include/vrel/vrel.h" ] && [ -f "$prefix/include/vrel/abi.h" ] || { echo "install: public headers missing"; exit 1; }
printf '#include "vrel/vrel.h"\n#include "vrel/abi.h"\nint main() { return vrel::rt::start(0, nullptr, [] {}); }\n' > "$prefix/use.cpp"
"$cxx" -std=c++20 -fsyntax-only -I "$prefix/include" "$prefix/use.cpp"
echo "install: ok ($(find "$prefix/include" -name '*.h' | wc -l) headers)"
