/*
 * Turns the SipHash state, round types and hashers into debug text with the formatter's struct and
 * tuple builders. Both instances of the core hasher share one template, which reads them through
 * their const accessors. The wrapper types pass their inner hasher on as a field, so SipHasher
 * nests SipHasher24, then Hasher, then State.
 */
#include "vrel/core/hash/sip.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::fmt {

namespace {

// The rounds marker holds no value; it renders as the type it stands for.
template <class S>
Result marker(const void*, Formatter& f);
// The primary template has no body, so hasher_fmt with another rounds type needs its own
// specialization.
template <>
Result marker<hash::sip::Sip13Rounds>(const void*, Formatter& f) {
  return f.write_str("PhantomData<Sip13Rounds>");
}
template <>
Result marker<hash::sip::Sip24Rounds>(const void*, Formatter& f) {
  return f.write_str("PhantomData<Sip24Rounds>");
}

template <class S>
Result hasher_fmt(const hash::sip::Hasher<S>& h, Formatter& f) {
  const u64 k0 = h.k0(), k1 = h.k1(), tail = h.tail();
  const usize length = h.length(), ntail = h.ntail();
  // The marker field has no object behind it: nullptr will do because marker<S> ignores its
  // pointer, and S alone selects the text.
  return f.debug_struct("Hasher")
      .field("k0", k0)
      .field("k1", k1)
      .field("length", length)
      .field("state", h.state())
      .field("tail", tail)
      .field("ntail", ntail)
      .field_erased("_marker", nullptr, &marker<S>)
      .finish();
}

}  // namespace

Result Debug<hash::sip::State>::fmt(const hash::sip::State& s, Formatter& f) {
  // v2 comes before v1 to match the declaration order of State.
  return f.debug_struct("State").field("v0", s.v0).field("v2", s.v2).field("v1", s.v1).field("v3", s.v3).finish();
}

Result Debug<hash::sip::Sip13Rounds>::fmt(const hash::sip::Sip13Rounds&, Formatter& f) {
  return f.write_str("Sip13Rounds");
}

Result Debug<hash::sip::Sip24Rounds>::fmt(const hash::sip::Sip24Rounds&, Formatter& f) {
  return f.write_str("Sip24Rounds");
}

Result Debug<hash::sip::Hasher<hash::sip::Sip13Rounds>>::fmt(const hash::sip::Hasher<hash::sip::Sip13Rounds>& h,
                                                            Formatter& f) {
  return hasher_fmt(h, f);
}

Result Debug<hash::sip::Hasher<hash::sip::Sip24Rounds>>::fmt(const hash::sip::Hasher<hash::sip::Sip24Rounds>& h,
                                                            Formatter& f) {
  return hasher_fmt(h, f);
}

Result Debug<hash::SipHasher13>::fmt(const hash::SipHasher13& h, Formatter& f) {
  return f.debug_struct("SipHasher13").field("hasher", h.hasher).finish();
}

Result Debug<hash::SipHasher24>::fmt(const hash::SipHasher24& h, Formatter& f) {
  return f.debug_struct("SipHasher24").field("hasher", h.hasher).finish();
}

Result Debug<hash::SipHasher>::fmt(const hash::SipHasher& h, Formatter& f) {
  // A tuple shows its field by position, so the name `inner` stays out of the output.
  return f.debug_tuple("SipHasher").field(h.inner).finish();
}

}  // namespace vrel::fmt
