/*
 * Decodes a function's exception table to decide what happens at ctx.ip: nothing, a cleanup or a
 * catch. find_eh_action reads the header and then the call-site records through an EHReader, whose
 * position advances with each successful read; values with a selectable format go through
 * read_encoded_pointer. Fields have no fixed offsets, so they must be read in table order. The
 * first failed read ends the search with a TableError.
 */
#include "vrel/panic_unwind/eh_table.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/num/leb128.h"

#include <cstring>

namespace vrel::panic_unwind {

Result<u8, TableError> EHReader::read_u8() noexcept {
  if (VREL_UNLIKELY(!in_bounds(pos_, 1))) return Err(TableError{});
  u8 b = *reinterpret_cast<const u8*>(pos_);
  pos_ += 1;
  return Ok(b);
}

// Signed or not, the result travels as raw 64 bits, which read_sleb128 casts back to i64.
template <bool SIGNED>
Result<u64, TableError> EHReader::read_leb128() noexcept {
  if (VREL_UNLIKELY(pos_ < bounds_.lo || pos_ >= bounds_.hi)) return Err(TableError{});
  const num::Leb128 n =
      num::read_leb128<SIGNED>(reinterpret_cast<const u8*>(pos_), reinterpret_cast<const u8*>(bounds_.hi));
  // A length of 0 marks a failed decode; the position then stays where it was.
  if (VREL_UNLIKELY(n.len == 0)) return Err(TableError{});
  pos_ += n.len;
  return Ok(n.bits);
}

Result<u64, TableError> EHReader::read_uleb128() noexcept { return read_leb128<false>(); }

Result<i64, TableError> EHReader::read_sleb128() noexcept {
  return Ok(static_cast<i64>(VREL_TRY(read_leb128<true>())));
}

// n must be at most 8, or the shift would exceed the width of v. Assembling single bytes works at
// any alignment: 34 12 reads as 0x1234.
Result<u64, TableError> EHReader::read_le(usize n) noexcept {
  if (VREL_UNLIKELY(!in_bounds(pos_, n))) return Err(TableError{});
  const auto* p = reinterpret_cast<const u8*>(pos_);
  u64 v = 0;
  for (usize i = 0; i < n; ++i) v |= u64(p[i]) << (8 * i);
  pos_ += n;
  return Ok(v);
}

// align must be a power of two for the mask to work: with 8, position 13 gives (13 + 7) & ~7 = 16,
// and 16 stays 16. The bounds are left to the next read.
Result<Unit, TableError> EHReader::align_to(usize align) noexcept {
  usize mask = align - 1;
  if (VREL_UNLIKELY(pos_ > ~usize{0} - mask)) return Err(TableError{});
  pos_ = (pos_ + mask) & ~mask;
  return Ok();
}

// Takes an absolute address and leaves the position alone, so following an indirect pointer does
// not disturb the table walk.
Result<u64, TableError> EHReader::load_u64(usize addr) const noexcept {
  if (VREL_UNLIKELY(!in_bounds(addr, 8))) return Err(TableError{});
  u64 v;
  std::memcpy(&v, reinterpret_cast<const void*>(addr), 8);
  return Ok(v);
}

Result<usize, TableError> read_encoded_pointer(EHReader& reader, const EHContext& ctx, u8 encoding) noexcept {
  using namespace dw_eh_pe;
  if (encoding == OMIT) return Err(TableError{});
  if (encoding == ALIGNED) {
    VREL_TRY(reader.align_to(8));
    return Ok(usize{VREL_TRY(reader.read_le(8))});
  }

  // Taken before the read advances, because PCREL counts from the address of the encoded value
  // itself.
  const usize value_at = reader.position();
  u64 value;
  switch (encoding & 0x0F) {
    case ABSPTR:
    case UDATA8:
    case SDATA8:
      value = VREL_TRY(reader.read_le(8));
      break;
    case ULEB128:
      value = VREL_TRY(reader.read_uleb128());
      break;
    case UDATA2:
      value = VREL_TRY(reader.read_le(2));
      break;
    case UDATA4:
      value = VREL_TRY(reader.read_le(4));
      break;
    case SLEB128:
      value = static_cast<u64>(VREL_TRY(reader.read_sleb128()));
      break;
    case SDATA2:
      // Narrowing to i16 first makes the widening copy the sign: 0xFFFE becomes -2, and with a
      // base of 0x1000 the sum wraps to 0xFFE.
      value = static_cast<u64>(i64{static_cast<i16>(VREL_TRY(reader.read_le(2)))});
      break;
    case SDATA4:
      value = static_cast<u64>(i64{static_cast<i32>(VREL_TRY(reader.read_le(4)))});
      break;
    default:
      return Err(TableError{});
  }

  usize base;
  switch ((encoding >> 4) & 0x07) {
    case 0:
      base = 0;
      break;
    case PCREL >> 4:
      base = value_at;
      break;
    case TEXTREL >> 4:
      base = ctx.text_start(ctx.env);
      break;
    case DATAREL >> 4:
      base = ctx.data_start(ctx.env);
      break;
    case FUNCREL >> 4:
      if (ctx.func_start == 0) return Err(TableError{});
      base = ctx.func_start;
      break;
    default:
      return Err(TableError{});
  }

  usize result = base + value;  // wraps, as address arithmetic on the table's numbers does
  if (encoding & INDIRECT) result = VREL_TRY(reader.load_u64(result));
  return Ok(result);
}

Result<EHAction, TableError> find_eh_action(const u8* lsda, const EHContext& ctx, MemoryBounds bounds) noexcept {
  using namespace dw_eh_pe;
  if (lsda == nullptr) return Ok(EHAction::none());
  EHReader r(lsda, bounds);

  const u8 lpad_base_encoding = VREL_TRY(r.read_u8());
  const usize lpad_base =
      lpad_base_encoding != OMIT ? VREL_TRY(read_encoded_pointer(r, ctx, lpad_base_encoding)) : ctx.func_start;

  const u8 ttype_encoding = VREL_TRY(r.read_u8());
  // The value is not used, but it must be consumed to reach the call-site encoding.
  if (ttype_encoding != OMIT) (void)VREL_TRY(r.read_uleb128());

  const u8 call_site_encoding = VREL_TRY(r.read_u8());
  const u64 table_len = VREL_TRY(r.read_uleb128());
  // A length running past the top of the address space ends there; reads fail before that.
  const usize table_end =
      table_len > ~usize{0} - r.position() ? ~usize{0} : r.position() + static_cast<usize>(table_len);

  while (r.position() < table_end) {
    // All four fields are read before any test, so a record that does not match leaves the reader
    // at the next one.
    const usize start = VREL_TRY(read_encoded_pointer(r, ctx, call_site_encoding));
    const usize len = VREL_TRY(read_encoded_pointer(r, ctx, call_site_encoding));
    const usize lpad = VREL_TRY(read_encoded_pointer(r, ctx, call_site_encoding));
    const u64 action = VREL_TRY(r.read_uleb128());
    if (ctx.ip < ctx.func_start + start) break;  // sorted by start: no later record matches
    // The range is half open: func_start 0x1000, start 0x20 and len 0x10 cover 0x1020 to 0x102F.
    if (ctx.ip < ctx.func_start + start + len) {
      // Zero means no landing pad; it has to be tested before the base is added, which would hide
      // it.
      if (lpad == 0) return Ok(EHAction::none());
      const usize pad = lpad_base + lpad;
      return Ok(action == 0 ? EHAction::cleanup(pad) : EHAction::catch_at(pad));
    }
  }
  // Reached when ip lies before the first record, in a gap between records or past the last one.
  return Ok(EHAction::none());
}

}  // namespace vrel::panic_unwind

vrel::fmt::Result vrel::fmt::Debug<vrel::panic_unwind::TableError>::fmt(const panic_unwind::TableError&,
                                                                       fmt::Formatter& f) {
  return f.write_str("TableError");
}
