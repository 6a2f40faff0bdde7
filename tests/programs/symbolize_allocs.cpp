// Counts what resolving this program's own addresses asks of the global allocation entry
// points (defined here, forwarding to the system allocator): a first pass builds the tables;
// a second pass over the same addresses must allocate nothing. Prints the counts.
#include "vrel/alloc/alloc.h"
#include "vrel/alloc/entry_points.h"
#include "vrel/system/backtrace/symbolize.h"

#include <cstdio>

namespace {
long CALLS = 0;

[[gnu::noinline]] int f1(int x) { return x * 3 + 1; }
[[gnu::noinline]] int f2(int x) { return f1(x) ^ 7; }

long resolve_all(const unsigned char* from, const unsigned char* to, long& symbols) {
  const long before = CALLS;
  for (const unsigned char* p = from; p < to; ++p) {
    vrel::backtrace::resolve(const_cast<unsigned char*>(p) + 1, [&](const vrel::backtrace::Symbol& s) {
      symbols += s.name_bytes().is_some() + s.filename_raw().is_some();
    });
  }
  return CALLS - before;
}
}  // namespace

extern "C" {
void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept {
  ++CALLS;
  return __vrel_system_alloc(size, align);
}
void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept {
  ++CALLS;
  return __vrel_system_alloc_zeroed(size, align);
}
void __vrel_dealloc(void* p, vrel::usize size, vrel::usize align) noexcept {
  ++CALLS;
  __vrel_system_dealloc(p, size, align);
}
void* __vrel_realloc(void* p, vrel::usize size, vrel::usize align, vrel::usize new_size) noexcept {
  ++CALLS;
  return __vrel_system_realloc(p, size, align, new_size);
}
}

int main() {
  // The code of a few functions of this program, and a little past it.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(&f1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&f2);
  const unsigned char* lo = a < b ? a : b;
  const unsigned char* hi = (a < b ? b : a) + 64;
  long cold_symbols = 0, warm_symbols = 0;
  const long cold = resolve_all(lo, hi, cold_symbols);
  const long warm = resolve_all(lo, hi, warm_symbols);
  std::printf("cold %s, warm %ld, same answers %s\n", cold > 0 ? "allocates" : "allocates nothing", warm,
              cold_symbols == warm_symbols && cold_symbols > 0 ? "yes" : "no");
  return 0;
}
