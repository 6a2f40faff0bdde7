#include "vrel/core/num/formatted.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"

#include <cstring>

namespace vrel::num {

Option<usize> Part::write(SliceMut<u8> out) const noexcept {
  usize n = len();
  if (out.len() < n) return None;
  u8* p = out.data();
  switch (kind_) {
    case Kind::Zero:
      std::memset(p, '0', n);
      break;
    case Kind::Num: {
      u16 v = v_;
      for (usize i = n; i-- > 0;) {
        p[i] = static_cast<u8>('0' + v % 10);
        v = static_cast<u16>(v / 10);
      }
      break;
    }
    case Kind::Copy:
      if (n != 0) std::memcpy(p, ptr_, n);
      break;
  }
  return n;
}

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
  if (!sign.is_empty()) std::memcpy(out.data(), sign.data(), sign.len());
  usize written = sign.len();
  for (const Part& p : parts) {
    Option<usize> n = p.write(out.slice_unchecked(written, out.len()));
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
