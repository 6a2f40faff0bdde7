#!/usr/bin/env bash
# Uses vrel the three ways another project would, each in a fresh temporary folder, and runs
# what each built:
#   1. installed (cmake --install of the build tree) and found as a CMake package;
#   2. the same install through pkg-config, with a plain compiler command;
#   3. the checkout as a subproject (add_subdirectory), which builds the library again, and
#      (configured only) through FetchContent.
# Also checks what the install put where: the headers alone under include/vrel/, the library's
# version links and SONAME, the archive, the debugger's auto-load file, the package files.
#   consumer_test.sh <cmake> <vrel build dir> <vrel source dir> <c++ compiler> <generator> [<sanitizer flags>]
set -euo pipefail
cmake=$1 build=$2 src=$3 cxx=$4 generator=$5 san_flags=${6:-}
here="$(cd "$(dirname "$0")" && pwd)"
consumer="$here/consumer"
expected="to=2 be=2 or=1 words=4 sum=  5050"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/vrel_consumer_XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
log="$tmp/log"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a set-up or build command quietly; its output is shown when it fails.
quiet() {
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { cat "$log" >&2; fail "$* exited with status $rc"; }
}
step() { echo "== $*"; }
# Runs a built program and checks its one line of output.
check_run() {
  local got
  got="$("$@")" || fail "$1 exited with status $?"
  [ "$got" = "$expected" ] || fail "$1 printed '$got', expected '$expected'"
}

step "install to $prefix"
quiet "$cmake" --install "$build" --prefix "$prefix"

lib="$prefix/lib"
real="$(cd "$lib" && ls libvrel.so.*.*.* 2>/dev/null | grep -v -- '-gdb.py$' || true)"
[ -n "$real" ] && [ -f "$lib/$real" ] && [ ! -L "$lib/$real" ] || fail "no libvrel.so.X.Y.Z in $lib: $(ls "$lib")"
version="${real#libvrel.so.}"
soname="libvrel.so.${version%%.*}"
[ "$(readlink "$lib/$soname")" = "$real" ] || fail "$soname does not link to $real"
[ "$(readlink "$lib/libvrel.so")" = "$soname" ] || fail "libvrel.so does not link to $soname"
readelf -d "$lib/$real" | grep -q "(SONAME).*\[$soname\]" || fail "$real does not carry the SONAME $soname"
[ -f "$lib/libvrel.a" ] || fail "no libvrel.a"
[ -f "$lib/$real-gdb.py" ] || fail "no debugger auto-load file $real-gdb.py beside the library"
for f in cmake/vrel/vrelConfig.cmake cmake/vrel/vrelConfigVersion.cmake cmake/vrel/vrelTargets.cmake \
         pkgconfig/vrel.pc pkgconfig/vrel-static.pc; do
  [ -f "$lib/$f" ] || fail "no lib/$f"
done
# Exactly the headers a program needs (the public ones and what they include): nothing from
# the tests, tools or sources.
diff <(bash "$src/tools/public_headers.sh" "$src") <(cd "$prefix/include" && find . -type f -o -type l | sed 's|^\./||' | sort) \
  || fail "include/ does not hold exactly the headers a program needs"
[ "$(ls "$prefix")" = "$(printf 'include\nlib')" ] || fail "the install wrote outside include/ and lib/: $(ls "$prefix")"

step "1. find_package(vrel CONFIG)"
quiet "$cmake" -S "$consumer" -B "$tmp/package" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$san_flags" -DCMAKE_EXE_LINKER_FLAGS="$san_flags"
quiet "$cmake" --build "$tmp/package" -j 3
check_run "$tmp/package/consumer"
check_run "$tmp/package/consumer_static"
readelf -d "$tmp/package/consumer_static" | grep -q 'NEEDED.*libvrel' && fail "consumer_static needs the shared library"

step "2. pkg-config"
export PKG_CONFIG_PATH="$lib/pkgconfig"
pkgconf="$(command -v pkg-config || command -v pkgconf)" || fail "pkg-config is not installed"
[ "$("$pkgconf" --modversion vrel)" = "$version" ] || fail "vrel.pc gives version $("$pkgconf" --modversion vrel), not $version"
# shellcheck disable=SC2046 # (the flags are meant to split)
"$cxx" $san_flags $("$pkgconf" --cflags vrel) "$consumer/main.cpp" -o "$tmp/pc_shared" \
       $("$pkgconf" --libs vrel) -Wl,-rpath,"$("$pkgconf" --variable=libdir vrel)"
readelf -d "$tmp/pc_shared" | grep -q "NEEDED.*\[$soname\]" || fail "the program does not record $soname"
check_run "$tmp/pc_shared"
# shellcheck disable=SC2046
"$cxx" $san_flags $("$pkgconf" --cflags vrel-static) "$consumer/main.cpp" -o "$tmp/pc_static" \
       $("$pkgconf" --libs vrel-static)
check_run "$tmp/pc_static"

step "3. add_subdirectory"
# An unoptimized build of the library alone: this checks how the project fits into another,
# not the code, and it is the slowest step.
quiet "$cmake" -S "$consumer" -B "$tmp/sub" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= \
         -DVREL_CONSUMER_SOURCE="$src"
[ ! -e "$tmp/sub/vrel/tests" ] && [ ! -e "$tmp/sub/vrel/examples" ] || fail "a subproject vrel set up its tests or examples"
quiet "$cmake" --build "$tmp/sub" -j 3 --target consumer
check_run "$tmp/sub/consumer"
# FetchContent sets the checkout up the same way; configuring it shows the wiring holds (the
# build would be the one just done).
quiet "$cmake" -S "$consumer" -B "$tmp/fetch" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
         -DVREL_CONSUMER_SOURCE="$src" -DVREL_CONSUMER_FETCH=ON
[ ! -e "$tmp/fetch/_deps/vrel-build/tests" ] || fail "vrel fetched as a dependency set up its tests"
echo "all three ways work"
