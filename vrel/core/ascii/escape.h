// The escaped form of one byte, as an iterator of ASCII bytes.
//
//   vrel::ascii::escape_default(0x9D);   // yields '\\', 'x', '9', 'd'
//   vrel::ascii::escape_default('\t');   // yields '\\', 't'
//
// Tab, carriage return and line feed become \t \r \n; backslash and both quotes get a
// backslash before them; 0x20 to 0x7E stand for themselves; every other byte is \x and two
// lower-case hex digits. Iterable from both ends; `Display` writes what is left without
// consuming it; `Debug` shows "EscapeDefault { .. }".
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/core/unicode/size_hint.h"

namespace vrel::ascii {

// Up to four bytes in `data_`; the ones still to yield are [start_, end_).
class EscapeDefault {
 public:
  explicit constexpr EscapeDefault(u8 b) noexcept : data_{0, 0, 0, 0}, start_(0), end_(2) {
    constexpr char HEX[] = "0123456789abcdef";
    data_[0] = '\\';
    switch (b) {
      case '\t': data_[1] = 't'; break;
      case '\r': data_[1] = 'r'; break;
      case '\n': data_[1] = 'n'; break;
      case '\\':
      case '\'':
      case '"': data_[1] = b; break;
      default:
        if (b >= 0x20 && b <= 0x7E) {
          data_[0] = b;
          end_ = 1;
        } else {
          data_[1] = 'x';
          data_[2] = static_cast<u8>(HEX[b >> 4]);
          data_[3] = static_cast<u8>(HEX[b & 0xF]);
          end_ = 4;
        }
    }
  }

  constexpr Option<u8> next() noexcept {
    if (start_ == end_) return None;
    return data_[start_++];
  }
  constexpr Option<u8> next_back() noexcept {
    if (start_ == end_) return None;
    return data_[--end_];
  }
  // The last byte (consuming the iterator).
  constexpr Option<u8> last() noexcept {
    Option<u8> b = next_back();
    start_ = end_;
    return b;
  }
  constexpr usize len() const noexcept { return static_cast<usize>(end_ - start_); }
  constexpr unicode::SizeHint size_hint() const noexcept { return unicode::SizeHint::exact(len()); }
  // The bytes not yet taken.
  constexpr const u8* remaining() const noexcept { return data_ + start_; }

  constexpr unicode::IterCursor<EscapeDefault, u8> begin() noexcept {
    return unicode::IterCursor<EscapeDefault, u8>(this);
  }
  constexpr unicode::IterEnd end() const noexcept { return {}; }

 private:
  u8 data_[4];
  u8 start_;
  u8 end_;
};

constexpr EscapeDefault escape_default(u8 b) noexcept { return EscapeDefault(b); }

}  // namespace vrel::ascii

namespace vrel::fmt {
template <>
struct Display<ascii::EscapeDefault> {
  VREL_API static Result fmt(const ascii::EscapeDefault& e, Formatter& f);
};
template <>
struct Debug<ascii::EscapeDefault> {
  VREL_API static Result fmt(const ascii::EscapeDefault& e, Formatter& f);
};
}  // namespace vrel::fmt
