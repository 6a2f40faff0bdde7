/*
 * Decodes DWARF primitives in three layers. Abbreviation tables are parsed for one encoding and
 * say which forms a DIE's attributes have; read_value and skip_value walk the bytes by those
 * forms; the attr_ functions and for_each_range then turn a decoded value into a string, address,
 * number, reference or list of ranges. Indexed forms go through the base offsets in UnitHeader,
 * which read_unit_header does not fill, so they have to be set before such values are resolved.
 * Several reads are often made in a row and the reader's failure state is tested once after them.
 */
#include "vrel/system/backtrace/internal/dwarf/unit.h"

#include "vrel/system/backtrace/internal/dwarf/constants.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

// ---------------------------------------------------------------------------------------------
// Abbreviations

bool Abbrevs::parse(Slice<u8> section, u64 off, const Encoding& e, bool big_endian) {
  // The encoding is kept with the table because the fixed_size sums below hold only for units that
  // share it.
  offset = off;
  enc = e;
  Reader r = Reader::at(section, off, big_endian);
  for (;;) {
    const u64 code = r.uleb();
    if (r.failed()) return false;
    if (code == 0) break;
    Abbrev a;
    a.code = code;
    const u64 tag = r.uleb();
    // An oversized tag, name or form becomes 0 instead of being cut to 16 bits, where it could
    // pass for a real one. Form 0 has no fixed size, so it also makes the abbreviation VARIABLE.
    a.tag = tag > 0xffff ? 0 : static_cast<u16>(tag);
    a.children = r.u8_() != 0;
    a.attr_begin = static_cast<u32>(attrs_.len());
    a.fixed_size = 0;
    for (;;) {
      const u64 name = r.uleb();
      const u64 form = r.uleb();
      if (r.failed()) return false;
      if (name == 0 && form == 0) break;
      AttrDef def{static_cast<u16>(name > 0xffff ? 0 : name), static_cast<u16>(form > 0xffff ? 0 : form), 0};
      // The constant sits in the abbreviation table right after its form, so it must be consumed
      // here or the next name and form pair would be read from the wrong place.
      if (form == DW_FORM_implicit_const) def.implicit = r.sleb();
      const int size = fixed_form_size(def.form, enc);
      // With 8-byte addresses in 32-bit DWARF, the forms addr, data4 and strp add up to 8 + 4 + 4
      // = 16. One string among them makes the sum VARIABLE, and it stays so for the remaining
      // attributes.
      if (size < 0 || a.fixed_size == Abbrev::VARIABLE) {
        a.fixed_size = Abbrev::VARIABLE;
      } else {
        a.fixed_size += static_cast<u32>(size);
      }
      attrs_.push(def);
    }
    a.attr_count = static_cast<u32>(attrs_.len() - a.attr_begin);
    // Codes are nearly always 1, 2, 3, ...: index them directly while they stay small.
    if (code <= 0x10000) {
      const usize want = static_cast<usize>(code);
      // If the first code is 5, the index grows to five slots, slots 0 to 3 hold NONE and slot 4
      // holds list index 0. The first definition of a repeated code wins. The list length is taken
      // as the index, so the push has to come afterwards.
      if (dense_.len() < want) dense_.resize(want, NONE);
      if (dense_[want - 1] == NONE) dense_[want - 1] = static_cast<u32>(list_.len());
    }
    list_.push(a);
  }
  return true;
}

const Abbrev* Abbrevs::get_sparse(u64 code) const noexcept {
  // Code 0 also ends here, because code - 1 wraps around in get() and misses the dense index.
  if (code <= 0x10000) return nullptr;  // (such codes are all indexed)
  for (const Abbrev& a : list_)
    if (a.code == code) return &a;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

int fixed_form_size(u16 form, const Encoding& enc) noexcept {
  switch (form) {
    case DW_FORM_addr: return enc.addr_size;
    case DW_FORM_data1:
    case DW_FORM_ref1:
    case DW_FORM_flag:
    case DW_FORM_strx1:
    case DW_FORM_addrx1: return 1;
    case DW_FORM_data2:
    case DW_FORM_ref2:
    case DW_FORM_strx2:
    case DW_FORM_addrx2: return 2;
    case DW_FORM_strx3:
    case DW_FORM_addrx3: return 3;
    case DW_FORM_data4:
    case DW_FORM_ref4:
    case DW_FORM_strx4:
    case DW_FORM_addrx4:
    case DW_FORM_ref_sup4: return 4;
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8:
    case DW_FORM_ref_sup8: return 8;
    case DW_FORM_data16: return 16;
    case DW_FORM_strp:
    case DW_FORM_line_strp:
    case DW_FORM_sec_offset:
    case DW_FORM_strp_sup:
    case DW_FORM_GNU_ref_alt:
    case DW_FORM_GNU_strp_alt: return enc.offset_size();
    // Version 2 stores this reference with the size of an address, later versions with that of an
    // offset: with 8-byte addresses in 32-bit DWARF that is 8 bytes in version 2 and 4 in version
    // 4.
    case DW_FORM_ref_addr: return enc.version <= 2 ? enc.addr_size : enc.offset_size();
    case DW_FORM_flag_present:
    // These take no bytes in the DIE: the form itself or the abbreviation supplies the value.
    case DW_FORM_implicit_const: return 0;
    case DW_FORM_udata:
    case DW_FORM_sdata:
    case DW_FORM_ref_udata:
    case DW_FORM_strx:
    case DW_FORM_addrx:
    case DW_FORM_rnglistx:
    case DW_FORM_loclistx:
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index:
    case DW_FORM_string:
    case DW_FORM_block:
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_exprloc:
    case DW_FORM_indirect: return VARIABLE_SIZE;
    // Both special results are negative, so callers test for size < 0. An unknown form therefore
    // does not stop the parsing of abbreviations; it fails when a value of that form is read or
    // skipped.
    default: return UNKNOWN_FORM;
  }
}

namespace {
// Forms whose value is one unsigned LEB128 number.
bool is_uleb_form(u16 form) noexcept {
  switch (form) {
    case DW_FORM_udata:
    case DW_FORM_ref_udata:
    case DW_FORM_strx:
    case DW_FORM_addrx:
    case DW_FORM_rnglistx:
    case DW_FORM_loclistx:
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index: return true;
    default: return false;
  }
}
}  // namespace

bool read_value(Reader& r, u16 form, i64 implicit, const Encoding& enc, Value& out) noexcept {
  // An indirect form names the real one in the data; a chain of them is malformed.
  for (int hops = 0; form == DW_FORM_indirect; ++hops) {
    const u64 f = r.uleb();
    // The second pass of the loop means that the form read was indirect again. An implicit
    // constant is refused because its value would have to come from the abbreviation, which has
    // none for a form named in the data.
    if (hops > 0 || f > 0xffff || f == DW_FORM_implicit_const) return false;
    form = static_cast<u16>(f);
  }
  // The resolved form is stored, so the attr_ functions do not have to deal with indirect ones.
  out.form = form;
  out.bytes = Slice<u8>();
  if (is_uleb_form(form)) {
    out.v = r.uleb();
    return !r.failed();
  }
  switch (form) {
    case DW_FORM_sdata: out.v = static_cast<u64>(r.sleb()); break;
    case DW_FORM_implicit_const: out.v = static_cast<u64>(implicit); break;
    case DW_FORM_flag_present: out.v = 1; break;
    case DW_FORM_string: out.bytes = r.cstr(); break;
    case DW_FORM_block1: out.bytes = r.bytes(r.u8_()); break;
    case DW_FORM_block2: out.bytes = r.bytes(r.u16_()); break;
    case DW_FORM_block4: out.bytes = r.bytes(r.u32_()); break;
    case DW_FORM_block:
    case DW_FORM_exprloc: out.bytes = r.bytes(r.uleb()); break;
    // This form has a fixed size but is too wide for the 64-bit number, so it must be caught
    // before the default case and returned as bytes.
    case DW_FORM_data16: out.bytes = r.bytes(16); break;
    default: {
      const int size = fixed_form_size(form, enc);
      if (size < 0) return false;
      out.v = r.uint(static_cast<usize>(size));
      break;
    }
  }
  return !r.failed();
}

bool skip_value(Reader& r, u16 form, const Encoding& enc) noexcept {
  const int size = fixed_form_size(form, enc);
  if (size >= 0) {
    r.skip(static_cast<u64>(size));
    return !r.failed();
  }
  if (is_uleb_form(form) || form == DW_FORM_sdata) {
    r.skip_leb();
    return !r.failed();
  }
  // What is left carries its own length, ends in a zero byte, names its form in the data or is
  // unknown; reading it and dropping the result moves past it. The implicit value 0 is not used,
  // since that form has size 0 and was handled above.
  Value v;
  return read_value(r, form, 0, enc, v);
}

bool is_unit_ref(u16 form) noexcept {
  return form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4 || form == DW_FORM_ref8 ||
         form == DW_FORM_ref_udata;
}

// ---------------------------------------------------------------------------------------------
// Unit headers

bool read_unit_header(const Sections& s, u64 offset, UnitHeader& u, u64& next) noexcept {
  Reader r = s.reader_at(s.info, offset);
  u64 len = r.u32_();
  u.enc.dwarf64 = false;
  if (len == 0xffffffff) {
    u.enc.dwarf64 = true;
    len = r.u64_();
  } else if (len >= 0xfffffff0) {
    // These lengths are reserved, so the unit's extent is unknown and there is no next unit to
    // step to.
    next = ~u64{0};
    return false;
  }
  if (r.failed()) {
    next = ~u64{0};
    return false;
  }
  // The length counts from the byte after the length field. A 32-bit unit at offset 0 with length
  // 0x50 starts counting at 4, so the next one is at 0x54.
  const u64 start = static_cast<u64>(r.pos() - s.info.data());
  next = len > s.info.len() - start ? ~u64{0} : start + len;
  u.offset = offset;
  u.end = next;
  // Header fields are read from a reader limited to this unit, so a short unit fails instead of
  // borrowing bytes from its neighbour.
  Reader h = r.split(len > r.remaining() ? r.remaining() : len);
  u.enc.version = h.u16_();
  // The next offset is already set, so a caller can step over a unit whose version or type is
  // refused.
  if (u.enc.version < 2 || u.enc.version > 5) return false;
  if (u.enc.version == 5) {
    // Version 5 puts the unit type and address size before the abbreviation offset; earlier
    // versions store the offset first and have no type.
    u.unit_type = h.u8_();
    u.enc.addr_size = h.u8_();
    u.abbrev_offset = h.uint(u.enc.offset_size());
    switch (u.unit_type) {
      case DW_UT_compile:
      case DW_UT_partial: break;
      case DW_UT_skeleton:
      case DW_UT_split_compile: h.skip(8); break;
      case DW_UT_type:
      // An 8-byte type signature is followed by the offset of the type's DIE, which is 4 or 8
      // bytes long.
      case DW_UT_split_type: h.skip(8 + u64{u.enc.offset_size()}); break;
      default: return false;
    }
  } else {
    u.unit_type = DW_UT_compile;
    u.abbrev_offset = h.uint(u.enc.offset_size());
    u.enc.addr_size = h.u8_();
  }
  // Later code relies on this check: indexed divides by the address size, and for_each_range
  // shifts by eight times its value.
  if (h.failed() || (u.enc.addr_size != 4 && u.enc.addr_size != 8 && u.enc.addr_size != 2)) return false;
  if (next == ~u64{0}) u.end = s.info.len();
  u.die_offset = static_cast<u64>(h.pos() - s.info.data());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Attribute values

bool attr_udata(const Value& v, u64& out) noexcept {
  switch (v.form) {
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
    case DW_FORM_sdata:
    case DW_FORM_implicit_const:
    // Signed constants come out as their 64-bit two's complement pattern.
    case DW_FORM_sec_offset: out = v.v; return true;
    default: return false;
  }
}

bool attr_ref(const Value& v, u64 unit_offset, u64& out) noexcept {
  if (is_unit_ref(v.form)) {
    out = unit_offset + v.v;
    // A sum that wrapped around is smaller than the unit offset and is refused.
    return out >= unit_offset;
  }
  if (v.form == DW_FORM_ref_addr) {
    out = v.v;
    return true;
  }
  return false;
}

namespace {

// Entry `index` of a table of `size`-byte entries starting at `base` of `section`.
bool indexed(const Sections& s, Slice<u8> section, u64 base, u64 index, u8 size, u64& out) noexcept {
  // The division form of the check keeps base + index * size from wrapping. With base 8 and size
  // 4, index 3 reads at offset 20.
  if (index > (~u64{0} - base) / size) return false;
  Reader r = s.reader_at(section, base + index * size);
  out = r.uint(size);
  return !r.failed();
}

bool string_at(Slice<u8> section, u64 off, Slice<u8>& out) noexcept {
  Reader r = Reader::at(section, off);
  out = r.cstr();
  return !r.failed();
}

bool is_strx(u16 form) noexcept {
  return form == DW_FORM_strx || form == DW_FORM_strx1 || form == DW_FORM_strx2 || form == DW_FORM_strx3 ||
         form == DW_FORM_strx4 || form == DW_FORM_GNU_str_index;
}

}  // namespace

bool PcAttrs::is_addrx(u16 form) noexcept {
  return form == DW_FORM_addrx || form == DW_FORM_addrx1 || form == DW_FORM_addrx2 || form == DW_FORM_addrx3 ||
         form == DW_FORM_addrx4 || form == DW_FORM_GNU_addr_index;
}

bool attr_string(const Sections& s, const UnitHeader& u, const Value& v, Slice<u8>& out) noexcept {
  if (v.form == DW_FORM_string) {
    out = v.bytes;
    return true;
  }
  if (v.form == DW_FORM_strp) return string_at(s.str, v.v, out);
  if (v.form == DW_FORM_line_strp) return string_at(s.line_str, v.v, out);
  if (is_strx(v.form)) {
    u64 off;
    // The index selects an entry in the string offsets, and that entry is the position of the text
    // in the string section.
    if (!indexed(s, s.str_offsets, u.str_offsets_base, v.v, u.enc.offset_size(), off)) return false;
    return string_at(s.str, off, out);
  }
  return false;
}

bool attr_address(const Sections& s, const UnitHeader& u, const Value& v, u64& out) noexcept {
  if (v.form == DW_FORM_addr) {
    out = v.v;
    return true;
  }
  if (PcAttrs::is_addrx(v.form)) return indexed(s, s.addr, u.addr_base, v.v, u.enc.addr_size, out);
  return false;
}

bool for_each_range(const Sections& s, const UnitHeader& u, const Value& ranges,
                    void (*f)(void* ctx, u64 begin, u64 end), void* ctx) noexcept {
  const u8 asize = u.enc.addr_size;
  // Shifting a 64-bit value by 64 is undefined, so 8-byte addresses are handled apart; a size of 4
  // gives 0xffffffff.
  const u64 all_ones = asize == 8 ? ~u64{0} : (u64{1} << (8 * asize)) - 1;
  if (u.enc.version < 5) {
    u64 off;
    if (!attr_udata(ranges, off)) return false;
    // Pairs of offsets from the base address; a pair starting with all ones sets a new base;
    // two zeros end the list.
    Reader r = s.reader_at(s.ranges, off);
    u64 base = u.base_address;
    for (;;) {
      const u64 b = r.uint(asize), e = r.uint(asize);
      if (r.failed()) return false;
      if (b == 0 && e == 0) return true;
      if (b == all_ones) {
        base = e;
        continue;
      }
      // With base 0x1000, the pair 0x10 and 0x20 is reported as 0x1010 to 0x1020. Empty pairs are
      // passed on as well; PcAttrs::each filters them.
      f(ctx, base + b, base + e);
    }
  }
  u64 off;
  if (ranges.form == DW_FORM_rnglistx) {
    u64 rel;
    if (!indexed(s, s.rnglists, u.rnglists_base, ranges.v, u.enc.offset_size(), rel)) return false;
    // Entries of the offset table count from the table's base, not from the start of the section.
    off = u.rnglists_base + rel;
  } else if (!attr_udata(ranges, off)) {
    return false;
  }
  Reader r = s.reader_at(s.rnglists, off);
  u64 base = u.base_address;
  auto addrx = [&](u64 index, u64& out) { return indexed(s, s.addr, u.addr_base, index, asize, out); };
  for (;;) {
    const u8 kind = r.u8_();
    if (r.failed()) return false;
    u64 b = 0, e = 0;
    switch (kind) {
      case DW_RLE_end_of_list: return true;
      case DW_RLE_base_addressx:
        if (!addrx(r.uleb(), base)) return false;
        // A base entry reports no range; it changes the base for the offset pairs that follow.
        continue;
      case DW_RLE_startx_endx:
        if (!addrx(r.uleb(), b) || !addrx(r.uleb(), e)) return false;
        break;
      case DW_RLE_startx_length:
        if (!addrx(r.uleb(), b)) return false;
        e = b + r.uleb();
        break;
      case DW_RLE_offset_pair:
        b = base + r.uleb();
        e = base + r.uleb();
        break;
      case DW_RLE_base_address: base = r.uint(asize); continue;
      case DW_RLE_start_end:
        b = r.uint(asize);
        e = r.uint(asize);
        break;
      case DW_RLE_start_length:
        b = r.uint(asize);
        e = b + r.uleb();
        break;
      default: return false;
    }
    // The cases above do not check their own LEB128 and address reads, so this test keeps a
    // truncated entry from reaching the callback.
    if (r.failed()) return false;
    f(ctx, b, e);
  }
}

bool PcAttrs::take(const Sections& s, const UnitHeader& u, u16 name, const Value& v) noexcept {
  switch (name) {
    // The attribute counts as taken even if its address cannot be resolved; has_low then stays
    // false. An indexed address needs addr_base to be set by now.
    case DW_AT_low_pc: has_low = attr_address(s, u, v, low); return true;
    case DW_AT_high_pc:
      // The value is kept undecoded because it may be a length from the low pc, which may not have
      // been seen yet; each() combines the two.
      high = v;
      has_high = true;
      return true;
    case DW_AT_ranges:
      ranges = v;
      has_ranges = true;
      return true;
    default: return false;
  }
}

}  // namespace vrel::backtrace::backtrace_internal::dwarf
