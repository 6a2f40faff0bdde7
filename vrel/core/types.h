// The number vocabulary of the library: fixed-width aliases and the unit type.
//
//   vrel::u64 n = 10; vrel::usize len = s.len();
//
// `usize`/`isize` are the machine word (64 bits here). `Unit` is the empty value, used where a
// result carries no data (`Result<Unit, E>`).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrel {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using i128 = __int128;
using f32 = float;
using f64 = double;
using usize = std::size_t;
using isize = std::ptrdiff_t;

static_assert(sizeof(usize) == 8 && sizeof(isize) == 8, "vrel assumes a 64-bit machine word");

// The empty value.
struct Unit {
  constexpr bool operator==(const Unit&) const = default;
};

}  // namespace vrel
