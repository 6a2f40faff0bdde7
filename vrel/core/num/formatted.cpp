#include "vrel/core/num/formatted.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"

#include <cstring>

namespace vrel::num {

namespace {

// n bytes from src to dst with a few fixed-size moves (every part is short): never touches a
// byte outside either range.
VREL_INLINE void copy_short(u8* dst, const u8* src, usize n) noexcept {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(dst, src, n);
      return;
    }
    u64 a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    u32 a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// Renders p at `out` when it fits in `room` bytes; the byte count, or nothing.
VREL_INLINE Option<usize> write_part(const Part& part, u8* p, usize room) noexcept {
  const usize n = part.len();
  if (room < n) return None;
  switch (part.kind()) {
    case Part::Kind::Zero:
      if (n <= 16) {
        for (usize i = 0; i < n; ++i) p[i] = '0';
      } else {
        std::memset(p, '0', n);
      }
      break;
    case Part::Kind::Num: {
      // Exponents: nearly always one to three digits, two at a time from a table.
      static constexpr char PAIRS[] =
          "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
          "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
      u32 v = part.value();
      usize i = n;
      while (i >= 2) {
        const u32 pair = v % 100;
        v /= 100;
        i -= 2;
        p[i] = static_cast<u8>(PAIRS[2 * pair]);
        p[i + 1] = static_cast<u8>(PAIRS[2 * pair + 1]);
      }
      if (i == 1) p[0] = static_cast<u8>('0' + v);
      break;
    }
    case Part::Kind::Copy:
      copy_short(p, part.bytes().data(), n);
      break;
  }
  return n;
}

}  // namespace

Option<usize> Part::write(SliceMut<u8> out) const noexcept { return write_part(*this, out.data(), out.len()); }

bool Part::operator==(const Part& o) const noexcept {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Zero:
      return n_ == o.n_;
    case Kind::Num:
      return v_ == o.v_;
    case Kind::Copy:
      return bytes() == o.bytes();
  }
  return false;
}

Option<usize> Formatted::write(SliceMut<u8> out) const noexcept {
  if (out.len() < sign.len()) return None;
  // (Signs are at most one byte.)
  for (usize i = 0; i < sign.len(); ++i) out.get_unchecked(i) = sign.byte(i);
  usize written = sign.len();
  for (const Part& p : parts) {
    Option<usize> n = write_part(p, out.data() + written, out.len() - written);
    if (n.is_none()) return None;
    written += *n;
  }
  return written;
}

}  // namespace vrel::num

vrel::fmt::Result vrel::fmt::Debug<vrel::num::Part>::fmt(const num::Part& p, fmt::Formatter& f) {
  switch (p.kind()) {
    case num::Part::Kind::Zero: {
      usize n = p.count();
      return f.debug_tuple("Zero").field(n).finish();
    }
    case num::Part::Kind::Num: {
      u16 v = p.value();
      return f.debug_tuple("Num").field(v).finish();
    }
    case num::Part::Kind::Copy: {
      // The bytes as a list of numbers, the way a byte string view is shown.
      DebugTuple t = f.debug_tuple("Copy");
      Slice<u8> bytes = p.bytes();
      auto list = [](const void* v, Formatter& g) -> fmt::Result {
        return g.debug_list().entries(*static_cast<const Slice<u8>*>(v)).finish();
      };
      return t.field_erased(&bytes, list).finish();
    }
  }
  return Ok();
}
