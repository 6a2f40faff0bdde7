// The errors of the validating `String` conversions: `FromUtf8Error` (bytes that are not
// UTF-8, handed back whole) and `FromUtf16Error` (a surrogate without its partner).
//
//   auto r = vrel::String::from_utf8(std::move(bytes));
//   if (r.is_err()) bytes = std::move(r).unwrap_err().into_bytes();   // nothing was lost
//
// `FromUtf8Error` owns the rejected buffer, so a caller can recover it, repair it, or decode
// it lossily; `utf8_error()` says where the valid prefix ends. `FromUtf16Error` carries
// nothing. Each has the fixed `description()` text the error interface reports.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/error.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <utility>

namespace vrel::string {

// Layout: the rejected `Vec<u8>` (pointer, capacity, length), then the `Utf8Error`.
class FromUtf8Error {
 public:
  using trivially_relocatable = void;

  FromUtf8Error(Vec<u8>&& bytes, str::Utf8Error error) noexcept : bytes_(std::move(bytes)), error_(error) {}

  // The bytes that failed, all of them.
  Slice<u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  // Gives the buffer back, with its capacity.
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }
  // Where and how the bytes stop being UTF-8.
  str::Utf8Error utf8_error() const noexcept { return error_; }
  static constexpr Str description() noexcept { return "invalid utf-8"; }

  bool operator==(const FromUtf8Error& o) const noexcept { return error_ == o.error_ && bytes_ == o.bytes_; }

 private:
  friend struct fmt::Debug<FromUtf8Error>;
  Vec<u8> bytes_;
  str::Utf8Error error_;
};

static_assert(sizeof(FromUtf8Error) == 40);

class FromUtf16Error {
 public:
  constexpr FromUtf16Error() noexcept = default;
  static constexpr Str description() noexcept { return "invalid utf-16"; }
  constexpr bool operator==(const FromUtf16Error&) const noexcept = default;
};

}  // namespace vrel::string

namespace vrel {
using string::FromUtf16Error;
using string::FromUtf8Error;

// The display of the `Utf8Error` inside.
template <>
struct fmt::Display<string::FromUtf8Error> {
  VREL_API static fmt::Result fmt(const string::FromUtf8Error& e, fmt::Formatter& f);
};
// FromUtf8Error { bytes: [97, 255], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } }
template <>
struct fmt::Debug<string::FromUtf8Error> {
  VREL_API static fmt::Result fmt(const string::FromUtf8Error& e, fmt::Formatter& f);
};
// "invalid utf-16: lone surrogate found", padded as one piece.
template <>
struct fmt::Display<string::FromUtf16Error> {
  VREL_API static fmt::Result fmt(const string::FromUtf16Error& e, fmt::Formatter& f);
};
// FromUtf16Error(())
template <>
struct fmt::Debug<string::FromUtf16Error> {
  VREL_API static fmt::Result fmt(const string::FromUtf16Error& e, fmt::Formatter& f);
};
}  // namespace vrel
