#!/usr/bin/env bash
# Makes the seed inputs of the symbolization fuzz targets from small sources, with the host's
# compilers and the LLVM 14 cross tools (tools/deps/base/symbolize.txt):
#   fuzz/corpus/elf_reader_fuzz/    ELF objects and programs: gcc and clang, DWARF 2 to 5,
#                                   64-bit DWARF, stripped, with a build ID and a debug link
#   fuzz/corpus/macho_reader_fuzz/  Mach-O objects (x86-64, i386, arm64, DWARF 4 and 5), a
#                                   dylib with its debug map, its dSYM file, a fat file, a
#                                   64-bit fat file and big-endian objects (yaml2obj), archives
#   fuzz/corpus/dwarf_reader_fuzz/  the debug sections of the ELF seeds, packed as that
#                                   target reads them (see fuzz/dwarf_reader_fuzz.cpp)
# Seeds are named seed-*; inputs found by fuzzing sit beside them under their content hashes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
llvm=/usr/lib/llvm-14/bin
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
elf="$root/fuzz/corpus/elf_reader_fuzz"
mo="$root/fuzz/corpus/macho_reader_fuzz"
dw="$root/fuzz/corpus/dwarf_reader_fuzz"
mkdir -p "$elf" "$mo" "$dw"

cat > t.c <<'SRC'
static inline __attribute__((always_inline)) int sq(int x) { return x * x; }
static int helper(int x) { return sq(x) + 3; }
__attribute__((noinline)) int leaf(int x) { return helper(x) ^ sq(x + 1); }
int entry(int x) { return leaf(x) + helper(x - 1); }
SRC
cat > u.cpp <<'SRC'
namespace ns {
template <class T> struct Holder { T v; __attribute__((noinline)) T get() const { return v * 2; } };
inline __attribute__((always_inline)) int twice(int x) { Holder<int> h{x}; return h.get() + h.get(); }
}
int user(int x) { return ns::twice(x); }
SRC

# ELF
gcc -O2 -g -gdwarf-5 -c t.c -o "$elf/seed-gcc-v5.o"
gcc -O2 -g -gdwarf-4 -c t.c -o "$elf/seed-gcc-v4.o"
gcc -O2 -g -gdwarf-2 -c t.c -o "$elf/seed-gcc-v2.o"
gcc -O2 -g -gdwarf-5 -gdwarf64 -c t.c -o "$elf/seed-gcc-v5-dwarf64.o"
g++ -O2 -g -c u.cpp -o "$elf/seed-gxx-v5.o"
"$llvm/clang" -O2 -g -gdwarf-5 -c t.c -o "$elf/seed-clang-v5.o"
"$llvm/clang" -O2 -g -gdwarf-4 -c u.cpp -o "$elf/seed-clangxx-v4.o"
gcc -O2 -g -nostdlib -static -Wl,-e,entry -Wl,--build-id t.c -o "$elf/seed-gcc-exe"
"$llvm/clang" -O2 -g -nostdlib -static -Wl,-e,entry t.c -o "$elf/seed-clang-exe"
strip --strip-all "$elf/seed-gcc-exe" -o "$elf/seed-gcc-exe-stripped"
objcopy --only-keep-debug "$elf/seed-gcc-exe" "$work/exe.debug"
objcopy --add-gnu-debuglink="$work/exe.debug" "$elf/seed-gcc-exe-stripped" "$elf/seed-gcc-exe-linked"
objcopy --compress-debug-sections=zlib "$elf/seed-gcc-v5.o" "$elf/seed-gcc-v5-compressed.o"

# The DWARF target's packing of each ELF seed's sections.
for f in "$elf"/seed-gcc-v5.o "$elf"/seed-gcc-v4.o "$elf"/seed-gcc-v2.o "$elf"/seed-gcc-v5-dwarf64.o \
         "$elf"/seed-gxx-v5.o "$elf"/seed-clang-v5.o "$elf"/seed-clangxx-v4.o "$elf"/seed-gcc-exe "$elf"/seed-clang-exe; do
  out="$dw/$(basename "$f")"
  printf '\0' > "$out"
  for s in info abbrev line str line_str str_offsets addr ranges rnglists aranges; do
    rm -f "$work/sec"
    objcopy --dump-section ".debug_$s=$work/sec" "$f" "$work/scratch" 2>/dev/null || :
    [ -f "$work/sec" ] || : > "$work/sec"
    n=$(stat -c %s "$work/sec")
    [ "$n" -lt 65536 ] || { echo "section .debug_$s of $f too large" >&2; exit 1; }
    printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))" >> "$out"
    cat "$work/sec" >> "$out"
  done
  # Lookups at the symbols' addresses, and one byte into each.
  nm --defined-only "$f" | while read -r addr _ _; do
    for a in $((16#$addr)) $((16#$addr + 1)); do
      for i in 0 8 16 24 32 40 48 56; do printf "\\x$(printf %02x $(((a >> i) & 255)))"; done
    done
  done >> "$out"
done

# Mach-O
mac=x86_64-apple-macos10.15
"$llvm/clang" -target $mac -g -O2 -c t.c -o "$mo/seed-x86_64.o"
"$llvm/clang" -target $mac -g -gdwarf-5 -O2 -c t.c -o "$mo/seed-x86_64-v5.o"
"$llvm/clang" -target $mac -g -O2 -c u.cpp -o "$mo/seed-x86_64-cxx.o"
"$llvm/clang" -target i386-apple-macos10.15 -g -O2 -c t.c -o "$mo/seed-i386.o"
"$llvm/clang" -target arm64-apple-macos11 -g -O2 -c t.c -o "$work/t-arm.o"
"$llvm/ld64.lld" -arch x86_64 -platform_version macos 10.15 10.15 -dylib -o "$work/libt.dylib" "$mo/seed-x86_64.o" "$mo/seed-x86_64-cxx.o"
"$llvm/ld64.lld" -arch arm64 -platform_version macos 11.0 11.0 -dylib -o "$work/libt-arm.dylib" "$work/t-arm.o"
cp "$work/libt.dylib" "$mo/seed-dylib"
"$llvm/dsymutil" "$work/libt.dylib" -o "$work/t.dSYM"
cp "$work/t.dSYM/Contents/Resources/DWARF/libt.dylib" "$mo/seed-dsym"
"$llvm/llvm-lipo" -create "$work/libt-arm.dylib" "$work/libt.dylib" -output "$mo/seed-fat"
"$llvm/obj2yaml" "$mo/seed-fat" | sed '0,/0xCAFEBABE/s//0xCAFEBABF/' | "$llvm/yaml2obj" -o "$mo/seed-fat64"
"$llvm/obj2yaml" "$mo/seed-x86_64.o" | sed '0,/--- !mach-o/s//--- !mach-o\nIsLittleEndian: false/' | "$llvm/yaml2obj" -o "$mo/seed-x86_64-be.o"
"$llvm/obj2yaml" "$mo/seed-i386.o" | sed '0,/--- !mach-o/s//--- !mach-o\nIsLittleEndian: false/' | "$llvm/yaml2obj" -o "$mo/seed-i386-be.o"
cp "$mo/seed-x86_64.o" c.o
"$llvm/llvm-ar" rcs --format=darwin "$mo/seed-archive-bsd.a" c.o
cp "$mo/seed-i386.o" a_rather_long_member_name.o
"$llvm/llvm-ar" rcs --format=gnu "$mo/seed-archive-gnu.a" c.o a_rather_long_member_name.o
ls -la "$elf" "$mo" "$dw" | grep seed- | awk '{ s += $5 } END { print s " bytes of seeds" }'
