// `Utf8Error`: why a byte sequence is not UTF-8, as `str::from_utf8` reports it.
//
//   auto r = vrel::str::from_utf8(bytes);
//   if (r.is_err()) { r.unwrap_err().valid_up_to();  r.unwrap_err().error_len(); }
//
// `valid_up_to` is the length of the longest valid prefix, so the bytes before it may be used
// as text. `error_len` is how many bytes (1 to 3) form the invalid sequence that starts there,
// or empty when the input ends inside a sequence that more bytes could still complete (the
// case a reader of a stream retries with more input).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <cstddef>

namespace vrel::str {

class Utf8Error {
 public:
  constexpr Utf8Error(usize valid_up_to, Option<u8> error_len) noexcept
      : valid_up_to_(valid_up_to), error_len_(error_len) {}

  constexpr usize valid_up_to() const noexcept { return valid_up_to_; }
  constexpr Option<u8> error_len() const noexcept { return error_len_; }
  // The fixed text of the error interface.
  static constexpr Str description() noexcept { return "invalid utf-8: corrupt contents"; }

  constexpr bool operator==(const Utf8Error& o) const noexcept {
    return valid_up_to_ == o.valid_up_to_ && error_len_ == o.error_len_;
  }

 private:
  friend struct Utf8ErrorLayout;
  // Layout: the word, then the presence byte and the count byte of the `Option`.
  usize valid_up_to_;
  Option<u8> error_len_;
};

struct Utf8ErrorLayout {
  static constexpr bool OK = sizeof(Utf8Error) == 16 && offsetof(Utf8Error, error_len_) == 8 &&
                             sizeof(Option<u8>) == 2;
};
static_assert(Utf8ErrorLayout::OK);

}  // namespace vrel::str

namespace vrel {
// "invalid utf-8 sequence of N bytes from index I", or "incomplete utf-8 byte sequence from
// index I" without a count.
template <>
struct fmt::Display<str::Utf8Error> {
  VREL_API static fmt::Result fmt(const str::Utf8Error& e, fmt::Formatter& f);
};
// Utf8Error { valid_up_to: .., error_len: .. }
template <>
struct fmt::Debug<str::Utf8Error> {
  VREL_API static fmt::Result fmt(const str::Utf8Error& e, fmt::Formatter& f);
};
}  // namespace vrel
