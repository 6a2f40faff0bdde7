// A unit's function table: every subprogram with code, and inside each the inlined calls, in
// the order of the debugging information, with their address ranges.
//
//   dwarf::FunctionTable t;   t.build(sections, unit, abbrevs);
//   if (dwarf::Function* f = t.find(addr))
//     for (u32 i = t.innermost(*f, addr); i != dwarf::NONE; i = t.inl(i).parent) ...;
//
// Built in one walk over the unit's entries, on the unit's first lookup. For an address the
// table answers as the debugging information nests: the function whose ranges contain it (the
// latest one in the unit's order when several do), and inside it the latest inlined call whose
// ranges contain it, from which the parent links lead out to the function. Each inlined call
// also keeps the bounding range of itself and everything inside it, so a lookup skips whole
// subtrees that cannot contain the address. Names are not read here: an entry keeps the offset
// of the entry that names it, and a slot where the name is remembered once found.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/dwarf/unit.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

inline constexpr u32 NONE = ~u32{0};

struct Range {
  u64 begin;
  u64 end;
};

// A remembered name: unresolved, known absent, or the bytes.
struct NameSlot {
  const u8* ptr = nullptr;
  u32 len = 0;
  u8 state = 0;  // 0 not looked up yet, 1 none, 2 a linkage name, 3 only a plain name
};

struct Function {
  u64 die;  // .debug_info offset of the subprogram entry
  u32 range_begin;
  u32 range_count;
  u32 inl_begin;  // its inlined calls are inl[inl_begin, inl_end)
  u32 inl_end;
  NameSlot name;
};

struct Inlined {
  u64 origin;  // .debug_info offset of the entry that names the inlined function
  bool has_origin;
  bool barrier;  // stands for a nested function's subtree, which the enclosing one skips
  u32 range_begin;
  u32 range_count;
  u32 parent;       // enclosing inlined call, or NONE for the function itself
  u32 subtree_end;  // one past the last entry inside this one
  u64 box_begin;    // bounding range of this call and everything inside it
  u64 box_end;
  u64 call_file;
  u32 call_line;
  u32 call_column;
  bool has_call_file;
  NameSlot name;
};

class FunctionTable {
 public:
  // Walks the unit's entries; a malformed entry ends the walk with what was read before it.
  void build(const Sections& s, const UnitHeader& u, const Abbrevs& abbrevs);

  // The function holding `addr`, and the range of it that does.
  Function* find(u64 addr, Range* range = nullptr) noexcept;
  // The latest inlined call of `f` containing `addr`, or NONE.
  u32 innermost(const Function& f, u64 addr) const noexcept;
  Inlined& inl(u32 i) noexcept { return inl_[i]; }

  usize function_count() const noexcept { return funcs_.len(); }
  // Calls `f(begin, end)` for every function range.
  template <class F>
  void each_range(F&& f) const {
    for (const FuncRange& r : by_addr_) f(r.begin, r.end);
  }

 private:
  struct FuncRange {
    u64 begin;
    u64 end;
    u32 func;
  };
  bool contains(u32 begin, u32 count, u64 addr) const noexcept {
    for (u32 i = 0; i < count; ++i) {
      const Range& r = ranges_[begin + i];
      if (r.begin <= addr && addr < r.end) return true;
    }
    return false;
  }

  Vec<Range> ranges_;
  Vec<Function> funcs_;
  Vec<Inlined> inl_;
  Vec<FuncRange> by_addr_;  // sorted by begin
  Vec<u64> max_end_;        // max_end_[i]: the largest end among by_addr_[0..=i]
};

}  // namespace vrel::backtrace::backtrace_internal::dwarf
