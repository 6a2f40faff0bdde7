// Feeds the exception-table reader random tables in an exact-size heap block (so the address
// sanitizer sees any read past it) through a view bounded by that block, and compares its
// verdict with a plain reference reader that indexes the bytes.
//
// Input: 16 bytes of frame description, then the table.
//   [0..4)   ip, as an offset from the function start
//   [4..6)   function start, in units of 0x1000 (0 is a valid, if unusual, value)
//   [6..8)   text base, in units of 0x1000
//   [8..10)  data base, in units of 0x1000
//   [10..16) unused
#include "vrel/panic_unwind/eh_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using namespace vrel;
using namespace vrel::panic_unwind;

struct Frame {
  usize ip, func_start, text, data;
};

usize text_of(void* env) { return static_cast<Frame*>(env)->text; }
usize data_of(void* env) { return static_cast<Frame*>(env)->data; }

// The reference: the same rules, written as index arithmetic over the block.
struct Reference {
  const u8* bytes;
  usize n;
  usize addr0;  // address of bytes[0]
  const Frame& f;
  usize i = 0;  // cursor, as an index; may be past n (then every read fails)

  std::optional<u64> byte() {
    if (i >= n) return std::nullopt;
    return bytes[i++];
  }
  std::optional<u64> fixed(int k) {
    if (i > n || n - i < static_cast<usize>(k)) return std::nullopt;
    u64 v = 0;
    for (int j = k - 1; j >= 0; --j) v = (v << 8) | bytes[i + j];
    i += k;
    return v;
  }
  std::optional<u64> leb(bool is_signed) {
    u64 v = 0;
    unsigned shift = 0;
    u64 b;
    do {
      auto x = byte();
      if (!x) return std::nullopt;
      b = *x;
      if (shift < 64) v |= (b & 0x7F) << shift;
      shift += 7;
    } while (b & 0x80);
    if (is_signed && shift < 64 && (b & 0x40)) v |= ~u64{0} << shift;
    return v;
  }
  std::optional<u64> pointer(u8 enc) {
    if (enc == 0xFF) return std::nullopt;
    if (enc == 0x50) {
      usize a = addr0 + i;
      if (a > ~usize{0} - 7) return std::nullopt;
      i += ((a + 7) & ~usize{7}) - a;
      return fixed(8);
    }
    const usize at = addr0 + i;
    std::optional<u64> v;
    switch (enc & 0x0F) {
      case 0x0: case 0x4: case 0xC: v = fixed(8); break;
      case 0x1: v = leb(false); break;
      case 0x2: v = fixed(2); break;
      case 0x3: v = fixed(4); break;
      case 0x9: v = leb(true); break;
      case 0xA: if ((v = fixed(2))) v = static_cast<u64>(static_cast<i64>(static_cast<i16>(*v))); break;
      case 0xB: if ((v = fixed(4))) v = static_cast<u64>(static_cast<i64>(static_cast<i32>(*v))); break;
      default: return std::nullopt;
    }
    if (!v) return std::nullopt;
    u64 base;
    switch ((enc >> 4) & 7) {
      case 0: base = 0; break;
      case 1: base = at; break;
      case 2: base = f.text; break;
      case 3: base = f.data; break;
      case 4: if (f.func_start == 0) return std::nullopt; base = f.func_start; break;
      default: return std::nullopt;
    }
    u64 r = base + *v;
    if (enc & 0x80) {
      if (r < addr0 || r - addr0 > n || n - (r - addr0) < 8) return std::nullopt;
      std::memcpy(&r, bytes + (r - addr0), 8);
    }
    return r;
  }
  // nullopt: malformed.
  std::optional<EHAction> action() {
    auto lp_enc = byte();
    if (!lp_enc) return std::nullopt;
    u64 lp_base = f.func_start;
    if (*lp_enc != 0xFF) {
      auto b = pointer(static_cast<u8>(*lp_enc));
      if (!b) return std::nullopt;
      lp_base = *b;
    }
    auto tt_enc = byte();
    if (!tt_enc) return std::nullopt;
    if (*tt_enc != 0xFF && !leb(false)) return std::nullopt;
    auto cs_enc = byte();
    auto len = cs_enc ? leb(false) : std::nullopt;
    if (!len) return std::nullopt;
    const unsigned __int128 end = static_cast<unsigned __int128>(addr0 + i) + *len;
    while (addr0 + i < end) {
      auto start = pointer(static_cast<u8>(*cs_enc));
      auto length = start ? pointer(static_cast<u8>(*cs_enc)) : std::nullopt;
      auto lp = length ? pointer(static_cast<u8>(*cs_enc)) : std::nullopt;
      auto act = lp ? leb(false) : std::nullopt;
      if (!act) return std::nullopt;
      if (f.ip < f.func_start + *start) break;
      if (f.ip < f.func_start + *start + *length) {
        if (*lp == 0) return EHAction::none();
        return *act == 0 ? EHAction::cleanup(lp_base + *lp) : EHAction::catch_at(lp_base + *lp);
      }
    }
    return EHAction::none();
  }
};

u64 le(const u8* p, int k) {
  u64 v = 0;
  for (int j = k - 1; j >= 0; --j) v = (v << 8) | p[j];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  Frame f;
  f.func_start = static_cast<usize>(le(data + 4, 2)) << 12;
  f.ip = f.func_start + static_cast<usize>(le(data, 4));
  f.text = static_cast<usize>(le(data + 6, 2)) << 12;
  f.data = static_cast<usize>(le(data + 8, 2)) << 12;

  const usize n = size - 16;
  // Exactly n bytes (at least one, so the table's address is never null).
  std::unique_ptr<u8[]> block(new u8[n ? n : 1]);
  std::memcpy(block.get(), data + 16, n);

  const EHContext ctx{f.ip, f.func_start, &text_of, &data_of, &f};
  Result<EHAction, TableError> got = find_eh_action(block.get(), ctx, MemoryBounds::of(block.get(), n));

  Reference ref{block.get(), n, reinterpret_cast<usize>(block.get()), f};
  std::optional<EHAction> want = ref.action();

  if (got.is_err() != !want.has_value()) std::abort();
  if (want && !(got.unwrap_unchecked() == *want)) std::abort();
  return 0;
}
