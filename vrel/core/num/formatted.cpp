#include "vrel/core/num/formatted.h"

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
