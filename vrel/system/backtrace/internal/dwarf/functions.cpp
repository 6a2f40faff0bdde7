/*
 * Flattens a unit's tree of entries into arrays in a single pass, using an explicit stack in place
 * of recursion. Inlined calls are stored parent before child, linked by index because the arrays
 * move as they grow. When an entry closes, the end of its subtree is fixed and its bounding range
 * widens its parent's. After the walk the function ranges are sorted by address. A lookup first
 * calls find for the function and then innermost for the deepest inlined call, so build must have
 * run before either.
 */
#include "vrel/system/backtrace/internal/dwarf/functions.h"

#include "vrel/alloc/slice/sort.h"
#include "vrel/system/backtrace/internal/dwarf/constants.h"
#include "vrel/system/backtrace/internal/search.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

namespace {

// What an open entry (one whose children are being read) was, and the context to restore
// when it closes.
struct Level {
  u8 kind;  // 0 anything else, 1 a function, 2 an inlined call
  // An index into funcs_ for kind 1 and into inl_ for kind 2; NONE otherwise.
  u32 index;
  u32 barrier;  // for a nested function: the barrier entry standing for it in the outer one
  u32 saved_func;
  u32 saved_parent;
};

}  // namespace

void FunctionTable::build(const Sections& s, const UnitHeader& u, const Abbrevs& abbrevs) {
  Slice<u8> unit_bytes;
  if (!sub_range(s.info, u.die_offset, u.end - u.die_offset, unit_bytes)) return;
  Reader r(unit_bytes, s.big_endian);
  const u8* section_start = s.info.data();

  Vec<Level> stack;
  u32 cur_func = NONE;    // the function whose inlined calls are being collected
  u32 cur_parent = NONE;  // the inlined call new ones nest in

  auto add_ranges = [&](const PcAttrs& pc, u32& begin, u32& count) {
    begin = static_cast<u32>(ranges_.len());
    (void)pc.each(s, u, [&](u64 b, u64 e) { ranges_.push(Range{b, e}); });
    count = static_cast<u32>(ranges_.len() - begin);
  };
  // Children close before their parent, so bounds travel outward level by level: a call at
  // [100,120) holding one at [200,210) ends up with the box [100,210). An empty box is not passed
  // on.
  auto close_inlined = [&](u32 i) {
    Inlined& e = inl_[i];
    e.subtree_end = static_cast<u32>(inl_.len());
    if (e.parent != NONE && e.box_begin < e.box_end) {
      Inlined& p = inl_[e.parent];
      if (e.box_begin < p.box_begin) p.box_begin = e.box_begin;
      if (e.box_end > p.box_end) p.box_end = e.box_end;
    }
  };

  bool first = true;
  while (!r.is_empty()) {
    // Offsets count from the start of the section, not of the unit, because name lookup finds the
    // unit from a section offset.
    const u64 die = static_cast<u64>(r.pos() - section_start);
    const u64 code = r.uleb();
    if (r.failed()) break;
    if (code == 0) {
      if (stack.is_empty()) break;  // the unit entry's children are done
      const Level lv = *stack.pop();
      if (lv.kind == 1) {
        funcs_[lv.index].inl_end = static_cast<u32>(inl_.len());
        if (lv.barrier != NONE) inl_[lv.barrier].subtree_end = static_cast<u32>(inl_.len());
      } else if (lv.kind == 2) {
        close_inlined(lv.index);
      }
      cur_func = lv.saved_func;
      cur_parent = lv.saved_parent;
      continue;
    }
    const Abbrev* a = abbrevs.get(code);
    // Without its abbreviation the entry's size is unknown, so the next entry cannot be found.
    if (a == nullptr) break;
    // The first entry is the unit itself. Inlined calls outside a function with code have nothing
    // to belong to and are passed over.
    const bool wanted =
        !first && (a->tag == DW_TAG_subprogram || (a->tag == DW_TAG_inlined_subroutine && cur_func != NONE));
    first = false;
    if (!wanted) {
      if (a->fixed_size != Abbrev::VARIABLE) {
        r.skip(a->fixed_size);
      } else {
        const AttrDef* def = abbrevs.attrs(*a);
        for (u32 i = 0; i < a->attr_count; ++i)
          if (!skip_value(r, def[i].form, u.enc)) break;
      }
      if (r.failed()) break;
      // A level is pushed even for an entry of no interest, so that the zero ending its children
      // pops the right one. The current function stays in place, so calls inside a lexical block
      // still belong to it.
      if (a->children) stack.push(Level{0, NONE, NONE, cur_func, cur_parent});
      continue;
    }

    PcAttrs pc;
    Value origin_v, file_v;
    bool has_origin = false, has_file = false;
    u64 line = 0, column = 0;
    const AttrDef* def = abbrevs.attrs(*a);
    bool ok = true;
    for (u32 i = 0; i < a->attr_count; ++i) {
      Value v;
      if (!read_value(r, def[i].form, def[i].implicit, u.enc, v)) {
        ok = false;
        break;
      }
      if (pc.take(s, u, def[i].name, v)) continue;
      switch (def[i].name) {
        case DW_AT_abstract_origin:
          origin_v = v;
          has_origin = true;
          break;
        case DW_AT_call_file:
          file_v = v;
          has_file = true;
          break;
        case DW_AT_call_line: (void)attr_udata(v, line); break;
        case DW_AT_call_column: (void)attr_udata(v, column); break;
        default: break;
      }
    }
    if (!ok) break;

    if (a->tag == DW_TAG_subprogram) {
      u32 rb, rc;
      add_ranges(pc, rb, rc);
      if (rc == 0) {
        // A declaration or an abstract instance: no code of its own, and nothing inside it
        // belongs to the function around it.
        if (a->children) {
          stack.push(Level{0, NONE, NONE, cur_func, cur_parent});
          cur_func = NONE;
          cur_parent = NONE;
        }
        continue;
      }
      u32 barrier = NONE;
      // A nested function's calls land in the middle of the outer function's. If the barrier is
      // entry 1 and the nested calls are 2 and 3, its subtree_end becomes 4: the outer search
      // jumps from 1 to 4, and the nested function owns [2,4).
      if (cur_func != NONE) {
        barrier = static_cast<u32>(inl_.len());
        inl_.push(Inlined{0, false, true, 0, 0, cur_parent, barrier + 1, ~u64{0}, 0, 0, 0, 0, false, {}});
      }
      const u32 fi = static_cast<u32>(funcs_.len());
      // Taken after the barrier is pushed, so the nested function's own span does not include it.
      const u32 here = static_cast<u32>(inl_.len());
      funcs_.push(Function{die, rb, rc, here, here, {}});
      for (u32 k = 0; k < rc; ++k) by_addr_.push(FuncRange{ranges_[rb + k].begin, ranges_[rb + k].end, fi});
      if (a->children) {
        stack.push(Level{1, fi, barrier, cur_func, cur_parent});
        cur_func = fi;
        // Parent links must end at this function, not run on into calls of the one around it.
        cur_parent = NONE;
      }
      continue;
    }

    // An inlined call inside the current function.
    Inlined e{};
    if (has_origin) e.has_origin = attr_ref(origin_v, u.offset, e.origin);
    e.barrier = false;
    add_ranges(pc, e.range_begin, e.range_count);
    e.parent = cur_parent;
    // This is the empty box: the first range replaces both bounds. A call with no ranges keeps it
    // until a child widens it.
    e.box_begin = ~u64{0};
    e.box_end = 0;
    for (u32 k = 0; k < e.range_count; ++k) {
      const Range& rg = ranges_[e.range_begin + k];
      if (rg.begin < e.box_begin) e.box_begin = rg.begin;
      if (rg.end > e.box_end) e.box_end = rg.end;
    }
    e.has_call_file = has_file && attr_udata(file_v, e.call_file);
    e.call_line = line > 0xffffffffu ? 0 : static_cast<u32>(line);
    e.call_column = column > 0xffffffffu ? 0 : static_cast<u32>(column);
    const u32 ii = static_cast<u32>(inl_.len());
    inl_.push(e);
    if (a->children) {
      stack.push(Level{2, ii, NONE, cur_func, cur_parent});
      cur_parent = ii;
    } else {
      // With no children there is no closing zero to do this later.
      close_inlined(ii);
    }
  }
  // Entries left open by a truncated unit end where the walk ended.
  while (Option<Level> lv = stack.pop()) {
    // Levels pop innermost first, as in the walk, so bounds still reach the parents.
    if (lv->kind == 1) {
      funcs_[lv->index].inl_end = static_cast<u32>(inl_.len());
      if (lv->barrier != NONE) inl_[lv->barrier].subtree_end = static_cast<u32>(inl_.len());
    } else if (lv->kind == 2) {
      close_inlined(lv->index);
    }
  }

  slice::sort_by(by_addr_, [](const FuncRange& a, const FuncRange& b) { return a.begin <=> b.begin; });
  max_end_.reserve(by_addr_.len());
  u64 m = 0;
  for (const FuncRange& fr : by_addr_) {
    if (fr.end > m) m = fr.end;
    max_end_.push(m);
  }
}

Function* FunctionTable::find(u64 addr, Range* range) noexcept {
  const usize lo = partition_point(by_addr_.len(), [&](usize i) { return by_addr_[i].begin <= addr; });
  u32 best = NONE;
  usize best_j = 0;
  for (usize j = lo; j-- > 0 && max_end_[j] > addr;) {
    const FuncRange& fr = by_addr_[j];
    // Among the functions holding the address, the highest index wins. A nested function is
    // numbered after its outer one, so with outer [0,100) as 0 and nested [40,50) as 1, address 45
    // gives 1. Hence the loop goes on after a match.
    if (addr < fr.end && (best == NONE || fr.func > best)) {
      best = fr.func;
      best_j = j;
    }
  }
  if (best == NONE) return nullptr;
  if (range != nullptr) *range = Range{by_addr_[best_j].begin, by_addr_[best_j].end};
  return &funcs_[best];
}

u32 FunctionTable::innermost(const Function& f, u64 addr) const noexcept {
  u32 best = NONE;
  u32 i = f.inl_begin;
  while (i < f.inl_end && i < inl_.len()) {
    const Inlined& e = inl_[i];
    // The box covers the whole subtree, so an address outside it cannot be in any call within. An
    // address inside the box but in none of the call's own ranges still leads on to its children.
    if (e.barrier || addr < e.box_begin || addr >= e.box_end) {
      i = e.subtree_end > i ? e.subtree_end : i + 1;
      continue;
    }
    // Children follow their parent in the array, so a later match replaces an earlier one and the
    // deepest call remains.
    if (contains(e.range_begin, e.range_count, addr)) best = i;
    ++i;
  }
  return best;
}

}  // namespace vrel::backtrace::backtrace_internal::dwarf
