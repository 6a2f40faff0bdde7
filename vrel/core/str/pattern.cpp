/*
 * Prepares needles for two-way search, steps the empty needle from both ends, and renders search
 * steps and searchers for debugging. `StrSearcher`'s constructor picks one of two states held in a
 * union, and `is_empty_` records which, so code touching the union has to test that flag first.
 * For a non-empty needle, `create` finds the split point and period that the stepping templates in
 * the header work with.
 */
#include "vrel/core/str/pattern.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel::str::pattern {

namespace {
// Bytes that agree in their low six bits share a bit, as `a` (0x61) and `!` (0x21) both set bit
// 33. A clear bit therefore proves a byte absent, while a set one still calls for a comparison.
u64 byteset_create(const u8* p, usize n) noexcept {
  u64 set = 0;
  for (usize i = 0; i < n; ++i) set |= u64{1} << (p[i] & 63);
  return set;
}
}  // namespace

namespace {
// The maximal-suffix scan of `a` (read back to front when REVERSED) under byte order `<` (or
// `>` when `order_greater`), as (start, period); with a `stop_period`, the scan ends as soon as
// its period reaches it.
template <bool REVERSED>
std::pair<usize, usize> maximal_suffix_scan(const u8* a, usize n, bool order_greater, usize stop_period) noexcept {
  // Reversal is done by index, so the backward scan needs no reversed copy of the needle.
  const auto at = [a, n](usize i) { return REVERSED ? a[n - 1 - i] : a[i]; };
  usize left = 0;    // start of the best suffix so far
  usize right = 1;   // start of the suffix compared against it
  usize offset = 0;  // how far the two agree
  usize period = 1;
  while (right + offset < n) {
    const u8 x = at(right + offset);
    const u8 y = at(left + offset);
    if (order_greater ? x > y : x < y) {
      // The candidate loses: everything up to here is one period.
      right += offset + 1;
      offset = 0;
      period = right - left;
    } else if (x == y) {
      // The two suffixes agree over a full period, so the compared one moves on by that period and
      // matching starts afresh. Before that, only `offset` grows.
      if (offset + 1 == period) {
        right += offset + 1;
        offset = 0;
      } else {
        offset += 1;
      }
    } else {
      // The candidate wins: start over from it.
      left = right;
      right += 1;
      offset = 0;
      period = 1;
    }
    if (REVERSED && period == stop_period) break;
  }
  return {left, period};
}
}  // namespace

std::pair<usize, usize> TwoWaySearcher::maximal_suffix(Slice<u8> arr, bool order_greater) noexcept {
  return maximal_suffix_scan<false>(arr.data(), arr.len(), order_greater, 0);
}

usize TwoWaySearcher::reverse_maximal_suffix(Slice<u8> arr, usize known_period, bool order_greater) noexcept {
  return maximal_suffix_scan<true>(arr.data(), arr.len(), order_greater, known_period).first;
}

TwoWaySearcher TwoWaySearcher::create(Slice<u8> needle, usize haystack_len) noexcept {
  const u8* n = needle.data();
  const usize nl = needle.len();
  // For "aab" the `<` scan gives (2, 1) and the `>` scan (0, 3), so the split is at 2 with period
  // 1. "aa" does not recur one byte later, which makes it a long-period needle with shift max(2,
  // 1) + 1 = 3.
  const auto [left_lt, period_lt] = maximal_suffix(needle, false);
  const auto [left_gt, period_gt] = maximal_suffix(needle, true);
  // The later of the two starts is a critical position; a tie goes to the `>` order.
  const usize crit_pos = left_lt > left_gt ? left_lt : left_gt;
  const usize period = left_lt > left_gt ? period_lt : period_gt;

  TwoWaySearcher s{};
  s.position = 0;
  s.end = haystack_len;
  s.crit_pos = crit_pos;
  // Tests whether the part before the split repeats one period later; the length test keeps the
  // comparison inside the needle. For "abab" the split is 1 and the period 2, and the leading `a`
  // recurs at 2, so the period is exact.
  if (crit_pos + period <= nl && __builtin_memcmp(n, n + period, crit_pos) == 0) {
    // Short period: the period is exact.
    const usize back_lt = reverse_maximal_suffix(needle, period, false);
    const usize back_gt = reverse_maximal_suffix(needle, period, true);
    // The reversed scans count from the needle's end, so the result is turned back into a forward
    // index. For "abab" they give 0 and 1, hence 4 - 1 = 3.
    s.crit_pos_back = nl - (back_lt > back_gt ? back_lt : back_gt);
    s.period = period;
    // One period is enough, because the rest of the needle repeats the same bytes.
    s.byteset = byteset_create(n, period);
    s.memory = 0;
    // Backward, the remembered part is the needle from `memory_back` on, so the full length means
    // that nothing is remembered, as 0 does forward.
    s.memory_back = nl;
  } else {
    // Long period: only a lower bound is known, so shifts use max(|u|, |v|) + 1.
    s.crit_pos_back = crit_pos;
    s.period = (crit_pos > nl - crit_pos ? crit_pos : nl - crit_pos) + 1;
    s.byteset = byteset_create(n, nl);
    s.memory = LONG_PERIOD;
    s.memory_back = LONG_PERIOD;
  }
  return s;
}

StrSearcher::StrSearcher(Str haystack, Str needle) noexcept
    : haystack_(haystack), needle_(needle), is_empty_(needle.is_empty()), searcher_{} {
  if (is_empty_) {
    // Both flags start set, as neither end has reported its match yet.
    searcher_.empty = EmptyNeedle{0, haystack.len(), true, true};
  } else {
    searcher_.two_way = TwoWaySearcher::create(needle.as_bytes(), haystack.len());
  }
}

// On "é" successive calls give match (0, 0), reject (0, 2), match (2, 2), then done.
SearchStep StrSearcher::empty_next() {
  EmptyNeedle& e = searcher_.empty;
  const usize pos = e.position;
  // Where the cursors meet, the backward end may have reported the match there already.
  const bool is_match = e.is_match_fw && !(pos == e.end && !e.is_match_bw);
  // Flipped before returning, so a match at a position is followed by the step over the character
  // there.
  e.is_match_fw = !e.is_match_fw;
  if (is_match) return SearchStep::match(pos, pos);
  if (pos >= e.end) {
    // Stay finished: the next call must not report the end position again.
    e.is_match_fw = false;
    return SearchStep::done();
  }
  // The cursors have not met, so there is a character to read and the unchecked dereference holds.
  Chars rest = haystack_.slice_from(pos).chars();
  e.position += str::len_utf8(*rest.next());
  return SearchStep::reject(pos, e.position);
}

// On "é" this gives match (2, 2), reject (0, 2), match (0, 0), then done. If the forward end has
// already matched where the cursors meet, that match is left out, so an empty haystack yields one
// match in total, whichever end asks.
SearchStep StrSearcher::empty_next_back() {
  EmptyNeedle& e = searcher_.empty;
  const usize end = e.end;
  const bool is_match = e.is_match_bw && !(end == e.position && !e.is_match_fw);
  e.is_match_bw = !e.is_match_bw;
  if (is_match) return SearchStep::match(end, end);
  if (end <= e.position) {
    e.is_match_bw = false;
    return SearchStep::done();
  }
  Chars rest = haystack_.slice_to(end).chars();
  e.end -= str::len_utf8(*rest.next_back());
  return SearchStep::reject(e.end, end);
}

}  // namespace vrel::str::pattern

namespace vrel {

using namespace str::pattern;

fmt::Result fmt::Debug<SearchStep>::fmt(const SearchStep& s, fmt::Formatter& f) {
  const usize a = s.start(), b = s.end();
  switch (s.kind()) {
    case SearchStep::Kind::Match: return f.debug_tuple("Match").field(a).field(b).finish();
    case SearchStep::Kind::Reject: return f.debug_tuple("Reject").field(a).field(b).finish();
    case SearchStep::Kind::Done: break;
  }
  return f.write_str("Done");
}

fmt::Result fmt::Debug<CharSearcher>::fmt(const CharSearcher& s, fmt::Formatter& f) {
  // All four bytes are shown, including the unused zeros: for `U'a'` that is 97 and three zeros,
  // with `utf8_size` 1.
  const str_internal::DebugBytes encoded{s.utf8_encoded_, 4};
  return f.debug_struct("CharSearcher")
      .field("haystack", s.haystack_)
      .field("finger", s.finger_)
      .field("finger_back", s.finger_back_)
      .field("needle", s.needle_)
      .field("utf8_size", s.utf8_size_)
      .field("utf8_encoded", encoded)
      .finish();
}

fmt::Result fmt::Debug<EmptyNeedle>::fmt(const EmptyNeedle& e, fmt::Formatter& f) {
  return f.debug_struct("EmptyNeedle")
      .field("position", e.position)
      .field("end", e.end)
      .field("is_match_fw", e.is_match_fw)
      .field("is_match_bw", e.is_match_bw)
      .finish();
}

fmt::Result fmt::Debug<TwoWaySearcher>::fmt(const TwoWaySearcher& s, fmt::Formatter& f) {
  return f.debug_struct("TwoWaySearcher")
      .field("crit_pos", s.crit_pos)
      .field("crit_pos_back", s.crit_pos_back)
      .field("period", s.period)
      .field("byteset", s.byteset)
      .field("position", s.position)
      .field("end", s.end)
      .field("memory", s.memory)
      .field("memory_back", s.memory_back)
      .finish();
}

namespace {
// The union cannot tell which member is live, so this view pairs the flag with a pointer to each
// member for the formatter below.
struct SearcherImplRef {
  const StrSearcher* s;
  bool is_empty;
  const EmptyNeedle* empty;
  const TwoWaySearcher* two_way;
};
}  // namespace

// This specialisation has to stand before the `StrSearcher` formatter that uses it, since C++
// requires it to be declared before its first implicit use. The same goes for the two wrappers
// further down.
template <>
struct fmt::Debug<SearcherImplRef> {
  static fmt::Result fmt(const SearcherImplRef& r, fmt::Formatter& f) {
    // Dereferences the live member alone; reading the other one of the union would be undefined
    // behaviour.
    if (r.is_empty) return f.debug_tuple("Empty").field(*r.empty).finish();
    return f.debug_tuple("TwoWay").field(*r.two_way).finish();
  }
};

fmt::Result fmt::Debug<StrSearcher>::fmt(const StrSearcher& s, fmt::Formatter& f) {
  const SearcherImplRef impl{&s, s.is_empty_, &s.searcher_.empty, &s.searcher_.two_way};
  return f.debug_struct("StrSearcher")
      .field("haystack", s.haystack_)
      .field("needle", s.needle_)
      .field("searcher", impl)
      .finish();
}

namespace {
struct DebugCharSet {
  Slice<char32_t> set;
};
}  // namespace

template <>
struct fmt::Debug<DebugCharSet> {
  static fmt::Result fmt(const DebugCharSet& d, fmt::Formatter& f) {
    fmt::DebugList list = f.debug_list();
    for (const char32_t& c : d.set) list.entry(c);
    return list.finish();
  }
};

namespace {
// Gives the base class part its own level in the output, so a set searcher prints as
// `CharSliceSearcher(MultiCharEqSearcher { .. })`. It holds a plain pointer and must not outlive
// the searcher.
struct DebugMultiCharEq {
  const CharSliceSearcher* s;
};
}  // namespace

template <>
struct fmt::Debug<DebugMultiCharEq> {
  static fmt::Result fmt(const DebugMultiCharEq& d, fmt::Formatter& f) {
    const DebugCharSet set{d.s->char_eq().set};
    const Str haystack = d.s->haystack();
    return f.debug_struct("MultiCharEqSearcher")
        .field("char_eq", set)
        .field("haystack", haystack)
        .field("char_indices", d.s->char_indices())
        .finish();
  }
};

fmt::Result fmt::Debug<CharSliceSearcher>::fmt(const CharSliceSearcher& s, fmt::Formatter& f) {
  const DebugMultiCharEq inner{&s};
  return f.debug_tuple("CharSliceSearcher").field(inner).finish();
}

}  // namespace vrel
