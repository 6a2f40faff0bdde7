// The reader of the per-function exception tables (the language-specific data area) that the
// compiler emits, and of the DWARF pointer encodings they use.
//
//   EHContext ctx{ip, func_start, &text_base, &data_base, env};
//   Result<EHAction, TableError> a = find_eh_action(lsda, ctx);
//
// The reader only ever touches memory inside the `MemoryBounds` it is given: the personality
// routine passes the whole address space (the table's own length fields bound it), a test or
// fuzz target passes exactly its buffer, and every read outside gives `TableError`, never a
// stray load. That includes the pointers loaded through indirect encodings.
//
// Table layout (all numbers little-endian, unaligned):
//   u8   landing-pad base encoding; unless 0xFF ("omit"), an encoded pointer (the base), else
//        the base is the function start
//   u8   type-table encoding; unless 0xFF, a ULEB128 offset (skipped: types are not examined)
//   u8   call-site encoding, then a ULEB128 length of the call-site table in bytes
//   call-site records, sorted by start, until that length is used up:
//        start, length, landing pad (encoded with the call-site encoding), action (ULEB128)
//   A record covers [func_start + start, func_start + start + length). Landing pad 0 means no
//   action; action 0 means a clean-up, anything else a catch.
//
// Encoding byte: low nibble the value format, bits 4-6 the base it is relative to, bit 7
// "indirect" (the result is the address of the pointer). 0xFF is "omit" and 0x50 "aligned"
// (an 8-byte value at the next multiple of 8).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"

namespace vrel::panic_unwind {

// Any malformed table: an unknown encoding, a read outside the bounds, a missing base.
struct TableError {
  constexpr bool operator==(const TableError&) const = default;
};
}  // namespace vrel::panic_unwind

template <>
struct vrel::fmt::Debug<vrel::panic_unwind::TableError> {
  VREL_API static fmt::Result fmt(const panic_unwind::TableError&, fmt::Formatter& f);
};

namespace vrel::panic_unwind {

// The verdict for one frame.
struct EHAction {
  enum class Kind : u8 {
    None,       // nothing to do in this frame
    Cleanup,    // run the landing pad (destructors), then unwinding goes on
    Catch,      // the landing pad is a catch point
    Terminate,  // the frame forbids unwinding through it
  };
  Kind kind;
  usize landing_pad;  // for Cleanup and Catch

  static constexpr EHAction none() noexcept { return {Kind::None, 0}; }
  static constexpr EHAction cleanup(usize lpad) noexcept { return {Kind::Cleanup, lpad}; }
  static constexpr EHAction catch_at(usize lpad) noexcept { return {Kind::Catch, lpad}; }
  static constexpr EHAction terminate() noexcept { return {Kind::Terminate, 0}; }
  constexpr bool operator==(const EHAction&) const = default;
};

// What the reader needs of the frame. The bases are asked for only when an encoding is
// relative to them, so `env` (the unwinder context, for the personality) is touched lazily.
struct EHContext {
  usize ip;          // the frame's instruction address, already adjusted to lie in its call
  usize func_start;  // start of the function's code region
  usize (*text_start)(void* env);
  usize (*data_start)(void* env);
  void* env;
};

// The addresses the reader may read: [lo, hi).
struct MemoryBounds {
  usize lo;
  usize hi;

  static constexpr MemoryBounds everything() noexcept { return {0, ~usize{0}}; }
  static MemoryBounds of(const u8* data, usize len) noexcept {
    auto lo = reinterpret_cast<usize>(data);
    return {lo, lo + len};
  }
};

// DWARF pointer encoding bytes.
namespace dw_eh_pe {
inline constexpr u8 OMIT = 0xFF;
inline constexpr u8 ALIGNED = 0x50;
inline constexpr u8 ABSPTR = 0x00, ULEB128 = 0x01, UDATA2 = 0x02, UDATA4 = 0x03, UDATA8 = 0x04;
inline constexpr u8 SLEB128 = 0x09, SDATA2 = 0x0A, SDATA4 = 0x0B, SDATA8 = 0x0C;
inline constexpr u8 PCREL = 0x10, TEXTREL = 0x20, DATAREL = 0x30, FUNCREL = 0x40;
inline constexpr u8 INDIRECT = 0x80;
}  // namespace dw_eh_pe

// A cursor over memory inside `MemoryBounds`. Positions are addresses.
class EHReader {
 public:
  EHReader(const u8* pos, MemoryBounds bounds) noexcept
      : pos_(reinterpret_cast<usize>(pos)), bounds_(bounds) {}

  usize position() const noexcept { return pos_; }

  Result<u8, TableError> read_u8() noexcept;
  Result<u64, TableError> read_uleb128() noexcept;
  Result<i64, TableError> read_sleb128() noexcept;
  // `n` (1 to 8) little-endian bytes at the cursor, zero-extended.
  Result<u64, TableError> read_le(usize n) noexcept;
  // Moves the cursor up to the next multiple of `align` (a power of two).
  Result<Unit, TableError> align_to(usize align) noexcept;
  // The 8-byte word at `addr`, which need not be near the cursor (indirect pointers).
  Result<u64, TableError> load_u64(usize addr) const noexcept;

 private:
  template <bool SIGNED>
  Result<u64, TableError> read_leb128() noexcept;
  bool in_bounds(usize addr, usize n) const noexcept {
    return addr >= bounds_.lo && addr <= bounds_.hi && bounds_.hi - addr >= n;
  }

  usize pos_;
  MemoryBounds bounds_;
};

// One pointer encoded with `encoding`, read at the cursor.
VREL_API Result<usize, TableError> read_encoded_pointer(EHReader& reader, const EHContext& ctx, u8 encoding) noexcept;

// The verdict of the table at `lsda` for the frame described by `ctx`. A null `lsda` gives
// `None`.
VREL_API Result<EHAction, TableError> find_eh_action(const u8* lsda, const EHContext& ctx,
                                                     MemoryBounds bounds = MemoryBounds::everything()) noexcept;

}  // namespace vrel::panic_unwind
