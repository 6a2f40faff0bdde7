// Bisection over the resolver's sorted tables, and the symbol-table entry they hold.
//
//   usize n = partition_point(rows.len(), [&](usize i) { return rows[i].addr <= addr; });
//   const SymtabEntry* s = nearest_symbol(symbols, addr);
#pragma once

#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::backtrace::backtrace_internal {

// The first index in [0, n) for which `before(i)` is false, given that it is true on a prefix
// of the indices and false on the rest (n when it is true everywhere).
template <class P>
usize partition_point(usize n, P&& before) {
  usize lo = 0, hi = n;
  while (lo < hi) {
    const usize mid = lo + (hi - lo) / 2;
    if (before(mid)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// One named address of a symbol table; `external` tells a name visible outside its object
// file (a global or weak ELF binding, a Mach-O external symbol).
struct SymtabEntry {
  Slice<u8> name;
  u64 addr;
  bool external;
};

// In a table sorted by address (and at each address, external names first), the nearest
// entry at or below `addr`: of several at that address, the first. Null below the first entry.
inline const SymtabEntry* nearest_symbol(Slice<SymtabEntry> table, u64 addr) noexcept {
  usize i = partition_point(table.len(), [&](usize k) { return table.get_unchecked(k).addr <= addr; });
  if (i == 0) return nullptr;
  --i;
  while (i > 0 && table.get_unchecked(i - 1).addr == table.get_unchecked(i).addr) --i;
  return &table.get_unchecked(i);
}

}  // namespace vrel::backtrace::backtrace_internal
