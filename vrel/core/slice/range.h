// Index ranges and the range tests of slices: the checks behind every operation that takes a
// sub-range of a contiguous buffer (draining part of a `Vec`, sub-slicing, copying).
//
//   vrel::Range r = vrel::slice::range(vrel::Range{2, 5}, v.len());   // panics when out of range
//   v.as_slice().slice(vrel::RangeFrom{1});   v.as_slice().get(vrel::Range{1, 9});   // Option
//
// The range forms: `Range` a..b, `RangeInclusive` a..=b, `RangeFrom` a.., `RangeTo` ..b,
// `RangeToInclusive` ..=b, `RangeFull` .., and `IndexBounds`, any pair of start and end bounds.
// `slice::range` turns one into a half-open [start, end) within a length, or panics at the
// caller's position with the message of the first failed test:
//   start > length            "range start index S out of range for slice of length L"
//   end > length              "range end index E out of range for slice of length L"
//   start > end               "slice index starts at S but ends at E"
//   start bound after usize::MAX  "attempted to index slice from after maximum usize"
//   end bound at ..=usize::MAX    "attempted to index slice up to maximum usize"
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <concepts>
#include <limits>

namespace vrel {

class Location;

struct Range {
  usize start;
  usize end;
  constexpr usize len() const noexcept { return end > start ? end - start : 0; }
  constexpr bool operator==(const Range&) const = default;
};
struct RangeInclusive {
  usize start;
  usize end;
};
struct RangeFrom {
  usize start;
};
struct RangeTo {
  usize end;
};
struct RangeToInclusive {
  usize end;
};
struct RangeFull {};

// One end of a general range.
struct IndexBound {
  enum Kind : u8 { Included, Excluded, Unbounded };
  Kind kind;
  usize value;
  static constexpr IndexBound included(usize v) noexcept { return {Included, v}; }
  static constexpr IndexBound excluded(usize v) noexcept { return {Excluded, v}; }
  static constexpr IndexBound unbounded() noexcept { return {Unbounded, 0}; }
};
struct IndexBounds {
  IndexBound start;
  IndexBound end;
};

namespace slice {

[[noreturn]] VREL_COLD VREL_API void slice_start_index_len_fail(usize index, usize len, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void slice_end_index_len_fail(usize index, usize len, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void slice_index_order_fail(usize start, usize end, const Location& loc);
[[noreturn]] VREL_COLD VREL_API void slice_start_index_overflow_fail(const Location& loc);
[[noreturn]] VREL_COLD VREL_API void slice_end_index_overflow_fail(const Location& loc);
// "source slice length (S) does not match destination slice length (D)".
[[noreturn]] VREL_COLD VREL_API void copy_len_mismatch_fail(usize src_len, usize dst_len, const Location& loc);

namespace slice_internal {
inline constexpr usize MAX = std::numeric_limits<usize>::max();

// The tests in the order indexing applies them, shared by the checked and the `Option` forms.
// `fail` is called with the failure and never returns in the checked form.
enum class Fail : u8 { None, StartLen, EndLen, Order, StartOverflow, EndOverflow };
struct Resolved {
  Fail fail;
  usize a;  // the start, or the failing index
  usize b;  // the end, or the length
};

constexpr Resolved resolve(usize start, usize end, usize len) noexcept {
  if (start > end) return {Fail::Order, start, end};
  if (end > len) return {Fail::EndLen, end, len};
  return {Fail::None, start, end};
}
constexpr Resolved resolve(Range r, usize len) noexcept { return resolve(r.start, r.end, len); }
constexpr Resolved resolve(RangeInclusive r, usize len) noexcept {
  if (r.end == MAX) return {Fail::EndOverflow, 0, 0};
  return resolve(r.start, r.end + 1, len);
}
constexpr Resolved resolve(RangeFrom r, usize len) noexcept {
  if (r.start > len) return {Fail::StartLen, r.start, len};
  return {Fail::None, r.start, len};
}
constexpr Resolved resolve(RangeTo r, usize len) noexcept {
  if (r.end > len) return {Fail::EndLen, r.end, len};
  return {Fail::None, 0, r.end};
}
constexpr Resolved resolve(RangeToInclusive r, usize len) noexcept {
  if (r.end == MAX) return {Fail::EndOverflow, 0, 0};
  return resolve(RangeTo{r.end + 1}, len);
}
constexpr Resolved resolve(RangeFull, usize len) noexcept { return {Fail::None, 0, len}; }
constexpr Resolved resolve(IndexBounds r, usize len) noexcept {
  usize start = 0, end = len;
  if (r.start.kind == IndexBound::Included) {
    start = r.start.value;
  } else if (r.start.kind == IndexBound::Excluded) {
    if (r.start.value == MAX) return {Fail::StartOverflow, 0, 0};
    start = r.start.value + 1;
  }
  if (r.end.kind == IndexBound::Included) {
    if (r.end.value == MAX) return {Fail::EndOverflow, 0, 0};
    end = r.end.value + 1;
  } else if (r.end.kind == IndexBound::Excluded) {
    end = r.end.value;
  }
  if (r.end.kind == IndexBound::Unbounded) {
    if (start > len) return {Fail::StartLen, start, len};
    return {Fail::None, start, len};
  }
  return resolve(start, end, len);
}

[[noreturn]] VREL_COLD VREL_API void fail(Resolved r, const Location& loc);

template <class R>
concept RangeLike = requires(R r, usize n) {
  { resolve(r, n) } -> std::same_as<Resolved>;
};
}  // namespace slice_internal

// The half-open range [start, end) that `r` denotes within `len` elements; panics as indexing
// with `r` would.

}  // namespace slice
}  // namespace vrel

// (Below the types: location.h reaches this header again through the text view, and the slice
// views use only what is above.)
#include "vrel/core/panic/location.h"

namespace vrel::slice {
template <slice_internal::RangeLike R>
constexpr Range range(R r, usize len, Location loc = {}) {
  slice_internal::Resolved x = slice_internal::resolve(r, len);
  if (VREL_UNLIKELY(x.fail != slice_internal::Fail::None)) slice_internal::fail(x, loc);
  return Range{x.a, x.b};
}
}  // namespace vrel::slice
