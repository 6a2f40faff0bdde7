// `DefaultHasher`: the hasher that `RandomState` builds, SipHash-1-3 behind a name that may
// change algorithm one day; programs that need the hash of a value to stay the same across
// versions must name `SipHasher13` instead.
//
//   vrel::collections::DefaultHasher h;      // key (0, 0): the same hashes in every run
//   vrel::hash::Hash<vrel::Str>::hash("abc", h);   vrel::u64 x = h.finish();
//
// A default-constructed one has the key zero, so two of them fed the same bytes finish with
// the same hash in every process and thread; those a `RandomState` builds carry its keys. A
// plain value: nothing allocates, blocks or panics.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/hash/sip.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::collections {

class DefaultHasher : public hash::ForwardingHasher<DefaultHasher> {
 public:
  constexpr DefaultHasher() noexcept : inner(0, 0) {}
  static constexpr DefaultHasher new_() noexcept { return DefaultHasher(); }
  // With the key (k0, k1).
  static constexpr DefaultHasher new_with_keys(u64 k0, u64 k1) noexcept { return DefaultHasher(k0, k1); }

  hash::SipHasher13 inner;

 private:
  friend class hash::ForwardingHasher<DefaultHasher>;
  constexpr DefaultHasher(u64 k0, u64 k1) noexcept : inner(k0, k1) {}
  constexpr auto& wrapped() noexcept { return inner; }
  constexpr const auto& wrapped() const noexcept { return inner; }
};

static_assert(hash::Hasher<DefaultHasher>);

}  // namespace vrel::collections

namespace vrel::fmt {
// DefaultHasher(SipHasher13 { hasher: Hasher { .. } })
template <>
struct Debug<collections::DefaultHasher> {
  VREL_API static Result fmt(const collections::DefaultHasher& h, Formatter& f);
};
}  // namespace vrel::fmt
