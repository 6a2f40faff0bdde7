// The address-to-line resolver over one object file's DWARF: from an address to the chain of
// functions inlined into each other at it, innermost first, each with its name and source
// position.
//
//   dwarf::Context cx(sections);
//   cx.find_frames(addr, [](const dwarf::Frame& f) { use(f.name, f.file, f.line, f.column); });
//
// Construction reads only the unit headers, each unit's first entry and `.debug_aranges`, and
// orders the units' address ranges. A unit's abbreviations, line table and function table are
// built on its first lookup and kept for the next ones, which then allocate nothing (a file
// path is joined once, the first time a frame needs it). Names are the entry's linkage name
// (found through its DW_AT_abstract_origin and DW_AT_specification links when it has none
// itself), else its plain name. The views handed to the callback point into the sections or
// the context and stay valid as long as both do. Not safe for use by two threads at once.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/dwarf/functions.h"
#include "vrel/system/backtrace/internal/dwarf/line.h"
#include "vrel/system/backtrace/internal/dwarf/unit.h"

#include <type_traits>

namespace vrel::backtrace::backtrace_internal::dwarf {

// One frame of an inlined chain. A line or column of 0 is unknown. The outermost frame (the
// function whose code holds the address) also tells the range of that function holding the
// address, and whether its name is only the plain one (the entry states no linkage name), so
// that the caller may prefer the symbol table's name for it.
struct Frame {
  Option<Slice<u8>> name;
  Option<Slice<u8>> file;
  u32 line = 0;
  u32 column = 0;
  bool outermost = false;
  bool plain_name = false;
  u64 range_begin = 0;
  u64 range_end = 0;
};

class Context {
 public:
  explicit Context(const Sections& s);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Calls `f(frame)` for each frame at `addr`, innermost first; returns how many there were.
  template <class F>
  usize find_frames(u64 addr, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return find_frames(addr, [](void* c, const Frame& fr) { (*static_cast<Fn*>(c))(fr); }, static_cast<void*>(&f));
  }
  usize find_frames(u64 addr, void (*f)(void* ctx, const Frame& frame), void* ctx);

  usize unit_count() const noexcept { return units_.len(); }

 private:
  struct Unit {
    UnitHeader h;
    Option<Box<Abbrevs>> abbrevs;
    Option<Box<LineTable>> lines;
    Option<Box<FunctionTable>> funcs;
    u8 abbrev_state = 0;  // 0 not built, 1 failed, 2 built (the same for the two below)
    u8 line_state = 0;
    u8 func_state = 0;
    bool has_ranges = false;
  };
  struct UnitRange {
    u64 begin;
    u64 end;
    u32 unit;
  };

  void read_unit_entry(Unit& u);
  void read_aranges();
  const Abbrevs* abbrevs(Unit& u);
  LineTable* lines(Unit& u);
  FunctionTable* funcs(Unit& u);
  Unit* unit_at(u64 die_offset) noexcept;
  usize frames_in(Unit& u, u64 addr, void (*f)(void*, const Frame&), void* ctx);
  Option<Slice<u8>> name_of(NameSlot& slot, u64 die, bool* plain = nullptr);
  Option<Slice<u8>> resolve_name(u64 die, bool& plain);

  Sections s_;
  Vec<Unit> units_;
  Vec<UnitRange> ranges_;  // sorted by begin
  Vec<u64> max_end_;
  Vec<u32> rangeless_;  // units that state no ranges: searched through their own tables
};

}  // namespace vrel::backtrace::backtrace_internal::dwarf
