// The pieces of DWARF debugging information that every table is built from: the sections, a
// unit's encoding, its abbreviation table, attribute values and the unit header itself.
//
//   dwarf::Value v;   if (dwarf::read_value(r, def.form, def.implicit, unit.enc, v)) ...;
//
// Versions 2 to 5 are read, in 32-bit and 64-bit DWARF. Everything reads through a bounds-
// checked `Reader`: a value that does not fit, an unknown form or a dangling reference makes
// the read fail and leaves the caller with less information, never with a read outside the
// sections.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/dwarf/constants.h"
#include "vrel/system/backtrace/internal/reader.h"

#include <type_traits>

namespace vrel::backtrace::backtrace_internal::dwarf {

// The debug sections of one object file (any may be empty), and their byte order.
struct Sections {
  Slice<u8> info, abbrev, line, str, line_str, str_offsets, addr, ranges, rnglists, aranges;
  bool big_endian = false;

  Reader reader(Slice<u8> s) const noexcept { return Reader(s, big_endian); }
  Reader reader_at(Slice<u8> s, u64 off) const noexcept { return Reader::at(s, off, big_endian); }
};

// How a unit encodes its values.
struct Encoding {
  u16 version = 0;
  u8 addr_size = 8;
  bool dwarf64 = false;

  u8 offset_size() const noexcept { return dwarf64 ? 8 : 4; }
  bool operator==(const Encoding&) const noexcept = default;
};

struct AttrDef {
  u16 name;
  u16 form;
  i64 implicit;  // the value of DW_FORM_implicit_const
};

// `fixed_size` is the byte size of all the attribute values together when every form has a
// size known from the encoding alone (so a DIE of no interest is skipped in one step), or
// VARIABLE.
struct Abbrev {
  u64 code;
  u16 tag;
  bool children;
  u32 attr_begin;
  u32 attr_count;
  u32 fixed_size;
  static constexpr u32 VARIABLE = ~u32{0};
};

// One abbreviation table, parsed for one encoding (the fixed sizes depend on it).
class Abbrevs {
 public:
  // Parses the table at `offset`; false (and a table with what was read before the fault)
  // when it is malformed.
  bool parse(Slice<u8> section, u64 offset, const Encoding& enc, bool big_endian);

  const Abbrev* get(u64 code) const noexcept {
    if (code - 1 < dense_.len()) {
      const u32 i = dense_[code - 1];
      return i == NONE ? nullptr : &list_[i];
    }
    return get_sparse(code);
  }
  const AttrDef* attrs(const Abbrev& a) const noexcept { return attrs_.data() + a.attr_begin; }

  u64 offset = 0;
  Encoding enc;

 private:
  static constexpr u32 NONE = ~u32{0};
  const Abbrev* get_sparse(u64 code) const noexcept;

  Vec<Abbrev> list_;
  Vec<AttrDef> attrs_;
  Vec<u32> dense_;  // index into list_ by code - 1, for the usual small, dense codes
};

// An attribute value as read: `v` is the number (address, constant, offset, index, unit-
// relative or section-relative reference, as the form says) and `bytes` the string or block.
struct Value {
  u16 form = 0;
  u64 v = 0;
  Slice<u8> bytes;
};

// The size of a value of `form` when it is fixed by the encoding; VARIABLE_SIZE when the value
// says its own size; UNKNOWN_FORM when the form is not one this reader knows.
inline constexpr int VARIABLE_SIZE = -1;
inline constexpr int UNKNOWN_FORM = -2;
int fixed_form_size(u16 form, const Encoding& enc) noexcept;

// Reads (or skips) one value; false for an unknown form or a read that does not fit.
bool read_value(Reader& r, u16 form, i64 implicit, const Encoding& enc, Value& out) noexcept;
bool skip_value(Reader& r, u16 form, const Encoding& enc) noexcept;

// Whether the form is a reference within the unit, or across the section.
bool is_unit_ref(u16 form) noexcept;

// One unit of `.debug_info`, and what its unit DIE says about the whole unit.
struct UnitHeader {
  u64 offset = 0;      // of the header
  u64 end = 0;         // one past the unit
  u64 die_offset = 0;  // of the unit DIE
  Encoding enc;
  u8 unit_type = 0;
  u64 abbrev_offset = 0;

  // From the unit DIE.
  u16 tag = 0;
  u64 base_address = 0;
  Slice<u8> comp_dir;
  u64 stmt_list = 0;
  bool has_stmt_list = false;
  u64 str_offsets_base = 0;
  u64 addr_base = 0;
  u64 rnglists_base = 0;
};

// Reads the unit header at `offset` of `.debug_info`; false when it does not fit. `next` is
// the offset of the unit after it (past the section end when the length is too large).
bool read_unit_header(const Sections& s, u64 offset, UnitHeader& out, u64& next) noexcept;

// A string attribute's bytes (inline, or in `.debug_str`, `.debug_line_str` or through the
// string offsets); false when the form is not a string or the string is not there.
bool attr_string(const Sections& s, const UnitHeader& u, const Value& v, Slice<u8>& out) noexcept;
// An address attribute (inline, or through `.debug_addr`).
bool attr_address(const Sections& s, const UnitHeader& u, const Value& v, u64& out) noexcept;
// A constant or offset attribute as a number.
bool attr_udata(const Value& v, u64& out) noexcept;
// The `.debug_info` offset a reference attribute points at (`unit_offset` is the offset of
// the unit holding the attribute).
bool attr_ref(const Value& v, u64 unit_offset, u64& out) noexcept;

// Calls `f(begin, end)` for each address range of a `DW_AT_ranges` value of unit `u`.
bool for_each_range(const Sections& s, const UnitHeader& u, const Value& ranges,
                    void (*f)(void* ctx, u64 begin, u64 end), void* ctx) noexcept;

template <class F>
bool for_each_range(const Sections& s, const UnitHeader& u, const Value& ranges, F&& f) {
  using Fn = std::remove_reference_t<F>;
  return for_each_range(s, u, ranges, [](void* c, u64 b, u64 e) { (*static_cast<Fn*>(c))(b, e); },
                        static_cast<void*>(&f));
}

// The pc range of a DIE, gathered from its attributes one at a time: low and high pc (the
// high one an address or an offset from the low one) or a range list.
struct PcAttrs {
  u64 low = 0;
  bool has_low = false;
  Value high;
  bool has_high = false;
  Value ranges;
  bool has_ranges = false;

  // Takes the attribute if it is one of the three; true when it was.
  bool take(const Sections& s, const UnitHeader& u, u16 name, const Value& v) noexcept;
  // Calls `f(begin, end)` for each non-empty range; false when there is no range information.
  template <class F>
  bool each(const Sections& s, const UnitHeader& u, F&& f) const {
    if (has_ranges) {
      return for_each_range(s, u, ranges, [&](u64 b, u64 e) {
        if (b < e) f(b, e);
      });
    }
    if (!has_low || !has_high) return false;
    u64 end;
    if (high.form == DW_FORM_addr || is_addrx(high.form)) {
      if (!attr_address(s, u, high, end)) return false;
    } else {
      u64 len;
      if (!attr_udata(high, len)) return false;
      end = low + len;
      if (end < low) return false;
    }
    if (low < end) f(low, end);
    return true;
  }
  static bool is_addrx(u16 form) noexcept;
};

}  // namespace vrel::backtrace::backtrace_internal::dwarf
