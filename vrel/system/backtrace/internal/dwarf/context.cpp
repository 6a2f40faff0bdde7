/*
 * Maps a code address to the frames inlined at it. The constructor lists the compile and partial
 * units, gathers their address ranges from the aranges table or else from the unit entries, and
 * sorts them. A lookup tries the units whose ranges hold the address, then the units without
 * ranges, and stops at the first one that yields frames. For a candidate unit, the line table
 * gives the innermost position and the function table gives the chain of inlined calls. Names are
 * resolved by following links between entries, possibly into other units, and the result is
 * remembered in the entry's slot.
 */
#include "vrel/system/backtrace/internal/dwarf/context.h"

#include "vrel/alloc/slice/sort.h"
#include "vrel/system/backtrace/internal/dwarf/constants.h"
#include "vrel/system/backtrace/internal/search.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

// The order of steps matters. The unit list must be complete before the aranges are read, since
// they refer to units by offset and ranges store a unit's index. The unit entries come next,
// because they add ranges just for units the aranges left out. Sorting comes last, when no more
// ranges can arrive.
Context::Context(const Sections& s) : s_(s) {
  u64 off = 0;
  while (off < s_.info.len()) {
    Unit u;
    u64 next;
    const bool ok = read_unit_header(s_, off, u.h, next);
    // Units are pushed in rising offset order, which the binary search in unit_at relies on. Units
    // of other types are stepped over.
    if (ok && (u.h.unit_type == DW_UT_compile || u.h.unit_type == DW_UT_partial)) units_.push(std::move(u));
    // A next offset that does not move forward would repeat the loop forever, so the walk stops
    // and keeps the units found so far.
    if (next <= off) break;
    off = next;
  }
  read_aranges();
  for (usize i = 0; i < units_.len(); ++i) {
    read_unit_entry(units_[i]);
    if (!units_[i].has_ranges) rangeless_.push(static_cast<u32>(i));
  }
  slice::sort_by(ranges_, [](const UnitRange& a, const UnitRange& b) { return a.begin <=> b.begin; });
  max_end_.reserve(ranges_.len());
  // max_end_[i] is the largest end among ranges_[0..=i], which lets a backward search stop early.
  // Ranges [10,30), [20,90), [40,50) give 30, 90, 90: for address 60 the search passes the third
  // range, since 90 > 60, and finds the second.
  u64 m = 0;
  for (const UnitRange& r : ranges_) {
    if (r.end > m) m = r.end;
    max_end_.push(m);
  }
}

void Context::read_aranges() {
  if (s_.aranges.is_empty() || units_.is_empty()) return;
  Reader r = s_.reader(s_.aranges);
  while (!r.is_empty()) {
    u64 len = r.u32_();
    bool is64 = false;
    if (len == 0xffffffff) {
      len = r.u64_();
      is64 = true;
    }
    if (r.failed() || len > r.remaining()) return;
    const u8* set_start = r.pos();
    // The set gets its own reader, so rejecting it part-way through leaves the outer reader at the
    // start of the next set.
    Reader h = r.split(len);
    const u16 version = h.u16_();
    const u64 info_off = h.uint(is64 ? 8 : 4);
    const u8 asize = h.u8_();
    const u8 seg = h.u8_();
    if (h.failed() || version != 2 || (asize != 4 && asize != 8) || seg != 0) continue;
    Unit* u = unit_at(info_off);
    // The set must name the exact start of a listed unit; an offset that merely falls inside one
    // is rejected.
    if (u == nullptr || u->h.offset != info_off) continue;
    // Tuples start at a multiple of their size, counted from the set's start.
    const usize header = static_cast<usize>(h.pos() - set_start) + (is64 ? 12 : 4);
    const usize tuple = 2u * asize;
    // With 8-byte addresses a 32-bit header takes 12 bytes and a tuple 16, so (16 - 12 % 16) % 16
    // skips 4. The outer remainder makes the skip 0 when the header already ends on a multiple.
    h.skip((tuple - header % tuple) % tuple);
    const u32 index = static_cast<u32>(u - units_.data());
    while (!h.is_empty()) {
      const u64 b = h.uint(asize), n = h.uint(asize);
      if (h.failed() || (b == 0 && n == 0)) break;
      // This drops empty ranges and those whose end would wrap past the top of the address space.
      if (b + n > b) {
        ranges_.push(UnitRange{b, b + n, index});
        u->has_ranges = true;
      }
    }
  }
}

// Fills in the header fields the other tables depend on, then adds the unit's ranges if it has
// none yet. A unit whose entry cannot be read keeps what was set before the failure, and joins
// rangeless_ unless the aranges covered it.
void Context::read_unit_entry(Unit& u) {
  const Abbrevs* ab = abbrevs(u);
  if (ab == nullptr) return;
  Reader r = s_.reader_at(s_.info, u.h.die_offset);
  const Abbrev* a = ab->get(r.uleb());
  if (r.failed() || a == nullptr) return;
  u.h.tag = a->tag;
  // The bases must be known before the values that use them can be read, and may come after
  // them: take every value first.
  PcAttrs pc;
  Value comp_dir;
  bool has_comp_dir = false;
  const AttrDef* def = ab->attrs(*a);
  Value low;
  bool has_low = false;
  for (u32 i = 0; i < a->attr_count; ++i) {
    Value v;
    if (!read_value(r, def[i].form, def[i].implicit, u.h.enc, v)) return;
    u64 n;
    switch (def[i].name) {
      case DW_AT_low_pc:
        low = v;
        has_low = true;
        break;
      case DW_AT_high_pc:
      case DW_AT_ranges: (void)pc.take(s_, u.h, def[i].name, v); break;
      case DW_AT_comp_dir:
        comp_dir = v;
        has_comp_dir = true;
        break;
      case DW_AT_stmt_list:
        if (attr_udata(v, n)) {
          u.h.stmt_list = n;
          u.h.has_stmt_list = true;
        }
        break;
      case DW_AT_str_offsets_base:
        if (attr_udata(v, n)) u.h.str_offsets_base = n;
        break;
      case DW_AT_addr_base:
      case DW_AT_GNU_addr_base:
        if (attr_udata(v, n)) u.h.addr_base = n;
        break;
      case DW_AT_rnglists_base:
        if (attr_udata(v, n)) u.h.rnglists_base = n;
        break;
      default: break;
    }
  }
  // The low address may be an index that needs addr_base, so it waits until the loop is done. It
  // then becomes the base address for range list offsets, and so must be set before the ranges are
  // expanded.
  if (has_low) {
    (void)pc.take(s_, u.h, DW_AT_low_pc, low);
    if (pc.has_low) u.h.base_address = pc.low;
  }
  // The directory may be a string index, which needs str_offsets_base from the loop above.
  if (has_comp_dir) (void)attr_string(s_, u.h, comp_dir, u.h.comp_dir);
  // The aranges already gave this unit's ranges, and adding them again would duplicate them. The
  // return comes this late because such a unit still needs its header fields.
  if (u.has_ranges) return;
  const u32 index = static_cast<u32>(&u - units_.data());
  (void)pc.each(s_, u.h, [&](u64 b, u64 e) {
    ranges_.push(UnitRange{b, e, index});
    u.has_ranges = true;
  });
}

const Abbrevs* Context::abbrevs(Unit& u) {
  if (u.abbrev_state == 0) {
    u.abbrev_state = 1;
    // A table that breaks off part-way still serves the entries defined before the break.
    Box<Abbrevs> a = Box<Abbrevs>::make();
    (void)a->parse(s_.abbrev, u.h.abbrev_offset, u.h.enc, s_.big_endian);
    u.abbrevs = std::move(a);
    u.abbrev_state = 2;
  }
  return u.abbrev_state == 2 ? u.abbrevs->get() : nullptr;
}

// The state becomes 1 before parsing, so a table that fails is not parsed again and later calls
// return null at once. The header must already hold stmt_list and comp_dir, which read_unit_entry
// puts there.
LineTable* Context::lines(Unit& u) {
  if (u.line_state == 0) {
    u.line_state = 1;
    Box<LineTable> t = Box<LineTable>::make();
    if (t->parse(s_, u.h)) {
      u.lines = std::move(t);
      u.line_state = 2;
    }
  }
  return u.line_state == 2 ? u.lines->get() : nullptr;
}

FunctionTable* Context::funcs(Unit& u) {
  if (u.func_state == 0) {
    u.func_state = 1;
    const Abbrevs* ab = abbrevs(u);
    if (ab != nullptr) {
      Box<FunctionTable> t = Box<FunctionTable>::make();
      t->build(s_, u.h, *ab);
      u.funcs = std::move(t);
      u.func_state = 2;
    }
  }
  return u.func_state == 2 ? u.funcs->get() : nullptr;
}

Context::Unit* Context::unit_at(u64 die_offset) noexcept {
  // Finds the last unit starting at or below the offset. The end check then rejects offsets in a
  // gap: with units [0,0x80) and [0x100,0x200), offset 0x90 selects the first but lies past its
  // end.
  const usize lo = partition_point(units_.len(), [&](usize i) { return units_[i].h.offset <= die_offset; });
  if (lo == 0) return nullptr;
  Unit& u = units_[lo - 1];
  return die_offset < u.h.end ? &u : nullptr;
}

usize Context::find_frames(u64 addr, void (*f)(void*, const Frame&), void* ctx) {
  const usize lo = partition_point(ranges_.len(), [&](usize i) { return ranges_[i].begin <= addr; });
  // Units whose ranges contain the address, the one starting nearest below it first.
  for (usize j = lo; j-- > 0 && max_end_[j] > addr;) {
    if (addr >= ranges_[j].end) continue;
    const usize n = frames_in(units_[ranges_[j].unit], addr, f, ctx);
    if (n > 0) return n;
  }
  for (u32 i : rangeless_) {
    Unit& u = units_[i];
    bool covers = false;
    // The function ranges are asked first, so the line table is not needed for this test when they
    // already cover the address.
    if (FunctionTable* t = funcs(u)) t->each_range([&](u64 b, u64 e) { covers |= b <= addr && addr < e; });
    if (!covers) {
      if (LineTable* l = lines(u)) l->each_sequence([&](u64 b, u64 e) { covers |= b <= addr && addr < e; });
    }
    if (!covers) continue;
    const usize n = frames_in(u, addr, f, ctx);
    if (n > 0) return n;
  }
  return 0;
}

// Either table may be missing or silent about the address; the unit yields nothing just when both
// are.
usize Context::frames_in(Unit& u, u64 addr, void (*f)(void*, const Frame&), void* ctx) {
  FunctionTable* ft = funcs(u);
  LineTable* lt = lines(u);
  Range fn_range{0, 0};
  Function* fn = ft != nullptr ? ft->find(addr, &fn_range) : nullptr;
  u64 seq_start = 0, seq_end = 0;
  const LineRow* row = lt != nullptr ? lt->find(addr, &seq_start, &seq_end) : nullptr;
  if (fn == nullptr && row == nullptr) return 0;

  Frame frame;
  if (row != nullptr) {
    frame.file = lt->file_path(row->file);
    frame.line = row->line;
    frame.column = row->column;
  }
  if (fn == nullptr) {
    // Code the line table knows but no function entry covers: a frame without a name, in the
    // stretch of code its line sequence spans.
    frame.outermost = true;
    frame.range_begin = seq_start;
    frame.range_end = seq_end;
    f(ctx, frame);
    return 1;
  }
  // Innermost first: the latest inlined call holding the address has the position of the
  // line table; each enclosing function is positioned at the call of the one inside it.
  u32 e = ft->innermost(*fn, addr);
  usize count = 0;
  for (;;) {
    if (e == NONE) {
      frame.name = name_of(fn->name, fn->die, &frame.plain_name);
      frame.outermost = true;
      frame.range_begin = fn_range.begin;
      frame.range_end = fn_range.end;
      f(ctx, frame);
      return count + 1;
    }
    Inlined& in = ft->inl(e);
    frame.name = in.has_origin ? name_of(in.name, in.origin) : Option<Slice<u8>>();
    f(ctx, frame);
    ++count;
    // Starting from an empty frame keeps the inner file from showing up on an outer frame whose
    // call states none.
    frame = Frame();
    if (in.has_call_file && lt != nullptr) frame.file = lt->file_path(in.call_file);
    frame.line = in.call_line;
    frame.column = in.call_column;
    e = in.parent;
  }
}

Option<Slice<u8>> Context::name_of(NameSlot& slot, u64 die, bool* plain) {
  if (slot.state == 0) {
    bool is_plain = false;
    Option<Slice<u8>> n = resolve_name(die, is_plain);
    // State 1 is stored first, so a missing name, or one too long for the 32-bit length, is
    // remembered as absent and not looked up again.
    slot.state = 1;
    if (n && n->len() <= 0xffffffffu) {
      slot.ptr = n->data();
      slot.len = static_cast<u32>(n->len());
      slot.state = is_plain ? 3 : 2;
    }
  }
  if (plain != nullptr) *plain = slot.state == 3;
  if (slot.state >= 2) return Slice<u8>(slot.ptr, slot.len);
  return None;
}

// A linkage name ends the search at once, while a plain name is held back in case a linked entry
// still offers a linkage name.
Option<Slice<u8>> Context::resolve_name(u64 die, bool& plain) {
  // The entries to look at: the named one, then whatever its DW_AT_abstract_origin and
  // DW_AT_specification links lead to, depth first, each at most once.
  constexpr usize MAX = 16;
  u64 work[MAX];
  u64 seen[MAX];
  usize nwork = 0, nseen = 0;
  work[nwork++] = die;
  seen[nseen++] = die;
  Option<Slice<u8>> name;
  while (nwork > 0) {
    const u64 off = work[--nwork];
    // A link may lead into another unit, so the entry is read with the abbreviations and encoding
    // of the unit that holds it.
    Unit* u = unit_at(off);
    if (u == nullptr) continue;
    const Abbrevs* ab = abbrevs(*u);
    if (ab == nullptr) continue;
    Reader r = s_.reader_at(s_.info, off);
    const Abbrev* a = ab->get(r.uleb());
    if (r.failed() || a == nullptr) continue;
    const AttrDef* def = ab->attrs(*a);
    u64 refs[2];
    usize nrefs = 0;
    for (u32 i = 0; i < a->attr_count; ++i) {
      const u16 at = def[i].name;
      if (at != DW_AT_linkage_name && at != DW_AT_MIPS_linkage_name && at != DW_AT_name &&
          at != DW_AT_abstract_origin && at != DW_AT_specification) {
        if (!skip_value(r, def[i].form, u->h.enc)) break;
        continue;
      }
      Value v;
      if (!read_value(r, def[i].form, def[i].implicit, u->h.enc, v)) break;
      Slice<u8> text;
      if (at == DW_AT_linkage_name || at == DW_AT_MIPS_linkage_name) {
        if (attr_string(s_, u->h, v, text)) {
          plain = false;
          return text;
        }
      } else if (at == DW_AT_name) {
        // The first plain name met wins, so the entry nearest the start of the search has priority
        // over those it links to.
        if (!name && attr_string(s_, u->h, v, text)) name = text;
      } else {
        u64 target;
        if (attr_ref(v, u->h.offset, target) && nrefs < 2) refs[nrefs++] = target;
      }
    }
    for (usize k = 0; k < nrefs; ++k) {
      bool dup = false;
      // Checking the offsets already seen stops links that form a cycle. Links beyond the 16 slots
      // are ignored.
      for (usize q = 0; q < nseen; ++q) dup |= seen[q] == refs[k];
      if (dup || nseen == MAX || nwork == MAX) continue;
      seen[nseen++] = refs[k];
      work[nwork++] = refs[k];
    }
  }
  plain = name.is_some();
  return name;
}

}  // namespace vrel::backtrace::backtrace_internal::dwarf
