// Pattern search in texts: the searchers behind `find`, `contains`, `split` and friends, and the
// stepping protocol (`SearchStep`) they share.
//
//   auto s = vrel::str::pattern::into_searcher(haystack, U'é');   // a CharSearcher
//   while (auto m = s.next_match()) use(m->start, m->end);
//
// A pattern is a character (`char32_t`: `CharSearcher`, which looks for the last byte of its
// encoding with `memchr`), a text (anything that converts to `Str`: `StrSearcher`, two-way
// search in linear time and constant space), a set of characters (`Slice<char32_t>`:
// `CharSliceSearcher`) or a predicate callable as `bool(char32_t)` (`CharPredicateSearcher`).
// A plain `char` is not accepted: write the character as `U'x'`.
//
// A searcher walks its haystack from the front with `next()` (one `SearchStep`: a match, a
// rejected range or the end) or `next_match()`, and from the back with `next_back()` /
// `next_match_back()`. The two ends' match steps share the unsearched range and never cross,
// so they may be mixed; the text searcher's single steps walk one direction each.
// Matches never overlap and always lie on character boundaries. Searchers borrow the haystack
// (and the needle or character set) and allocate nothing.
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/memchr.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/str/iter.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <type_traits>
#include <utility>

namespace vrel::str::pattern {

// A match's byte range [start, end) in the haystack.
struct MatchRange {
  usize start;
  usize end;
  constexpr bool operator==(const MatchRange&) const = default;
};

// One step of a search. Encoding: the kind, and the range it covers (both 0 for `Done`).
class SearchStep {
 public:
  enum class Kind : u8 { Match, Reject, Done };

  static constexpr SearchStep match(usize a, usize b) noexcept { return SearchStep(Kind::Match, a, b); }
  static constexpr SearchStep reject(usize a, usize b) noexcept { return SearchStep(Kind::Reject, a, b); }
  static constexpr SearchStep done() noexcept { return SearchStep(Kind::Done, 0, 0); }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_match() const noexcept { return kind_ == Kind::Match; }
  constexpr bool is_reject() const noexcept { return kind_ == Kind::Reject; }
  constexpr bool is_done() const noexcept { return kind_ == Kind::Done; }
  constexpr usize start() const noexcept { return start_; }
  constexpr usize end() const noexcept { return end_; }
  constexpr bool operator==(const SearchStep&) const = default;

 private:
  constexpr SearchStep(Kind k, usize a, usize b) noexcept : kind_(k), start_(a), end_(b) {}
  Kind kind_;
  usize start_;
  usize end_;
};

// ---- A character ---------------------------------------------------------------------------

// Searches for one character by the last byte of its UTF-8 encoding: one `memchr` per
// candidate, then a comparison of the whole encoding. Forward steps move `finger`, backward
// steps `finger_back`; [finger, finger_back) is what is left. A failed candidate may leave a
// cursor inside a character; single steps (`next`, `next_back`) first walk it to a boundary.
class CharSearcher {
 public:
  static constexpr bool DOUBLE_ENDED = true;
  CharSearcher(Str haystack, char32_t needle) noexcept
      : haystack_(haystack), finger_(0), finger_back_(haystack.len()), needle_(needle), utf8_size_(0),
        utf8_encoded_{0, 0, 0, 0} {
    // A non-scalar needle keeps its unsubstituted bytes, which no valid text contains, so it
    // never matches (rather than matching U+FFFD).
    utf8_size_ = static_cast<u8>(str::is_scalar(needle) ? str::encode_utf8_raw(needle, utf8_encoded_)
                                                        : str_internal::pack_utf8(static_cast<u32>(needle) & 0x1FFFFF, utf8_encoded_));
  }

  Str haystack() const noexcept { return haystack_; }

  SearchStep next() noexcept {
    const usize old = finger_;
    if (old >= finger_back_) return SearchStep::done();
    if (!haystack_.is_char_boundary(old)) {
      usize b = old + 1;
      while (!haystack_.is_char_boundary(b)) ++b;
      finger_ = b;
      return SearchStep::reject(old, b);
    }
    const u8* p = haystack_.as_ptr() + old;
    const char32_t c = str::decode_utf8_unchecked(p);
    finger_ = static_cast<usize>(p - haystack_.as_ptr());
    return c == needle_ ? SearchStep::match(old, finger_) : SearchStep::reject(old, finger_);
  }

  Option<MatchRange> next_match() noexcept {
    const u8* h = haystack_.as_ptr();
    const u8 last = utf8_encoded_[utf8_size_ - 1];
    while (finger_ < finger_back_) {
      Option<usize> i = slice::memchr(last, Slice<u8>(h + finger_, finger_back_ - finger_));
      if (i.is_none()) break;
      finger_ += *i + 1;
      if (finger_ >= utf8_size_) {
        const usize found = finger_ - utf8_size_;
        if (same_bytes(h + found)) return MatchRange{found, finger_};
      }
    }
    finger_ = finger_back_;
    return None;
  }

  Option<MatchRange> next_reject() noexcept {
    for (;;) {
      SearchStep s = next();
      if (s.is_reject()) return MatchRange{s.start(), s.end()};
      if (s.is_done()) return None;
    }
  }

  SearchStep next_back() noexcept {
    const usize old = finger_back_;
    if (old <= finger_) return SearchStep::done();
    if (!haystack_.is_char_boundary(old)) {
      usize b = old - 1;
      while (!haystack_.is_char_boundary(b)) --b;
      finger_back_ = b;
      return SearchStep::reject(b, old);
    }
    const u8* p = haystack_.as_ptr() + old;
    const char32_t c = str::decode_utf8_back_unchecked(p);
    finger_back_ = static_cast<usize>(p - haystack_.as_ptr());
    return c == needle_ ? SearchStep::match(finger_back_, old) : SearchStep::reject(finger_back_, old);
  }

  Option<MatchRange> next_match_back() noexcept {
    const u8* h = haystack_.as_ptr();
    const u8 last = utf8_encoded_[utf8_size_ - 1];
    const usize shift = utf8_size_ - 1;
    while (finger_ < finger_back_) {
      Option<usize> j = slice::memrchr(last, Slice<u8>(h + finger_, finger_back_ - finger_));
      if (j.is_none()) break;
      const usize index = finger_ + *j;
      if (index >= shift) {
        const usize found = index - shift;
        if (same_bytes(h + found)) {
          finger_back_ = found;
          return MatchRange{found, found + utf8_size_};
        }
      }
      finger_back_ = index;
    }
    finger_back_ = finger_;
    return None;
  }

  Option<MatchRange> next_reject_back() noexcept {
    for (;;) {
      SearchStep s = next_back();
      if (s.is_reject()) return MatchRange{s.start(), s.end()};
      if (s.is_done()) return None;
    }
  }

 private:
  friend struct fmt::Debug<CharSearcher>;
  bool same_bytes(const u8* p) const noexcept {
    for (usize k = 0; k < utf8_size_; ++k)
      if (p[k] != utf8_encoded_[k]) return false;
    return true;
  }

  Str haystack_;
  usize finger_;
  usize finger_back_;
  char32_t needle_;
  u8 utf8_size_;
  u8 utf8_encoded_[4];
};

// ---- A text ----------------------------------------------------------------------------

// The empty needle matches at every character boundary: forward steps alternate a `Match`
// (p, p) and a `Reject` over the next character; backward steps mirror them from `end`.
// `is_match_fw` clear means the match at `position` has been reported (by the other end too,
// when the cursors meet), and `is_match_bw` the same for `end`.
struct EmptyNeedle {
  usize position;
  usize end;
  bool is_match_fw;
  bool is_match_bw;
};

// Two-way string matching (Crochemore and Perrin, 1991) over bytes. The needle is split at a
// critical factorization u | v (`crit_pos` = |u|); v is compared left to right first, then u
// right to left, and a mismatch shifts by what the period allows. `byteset` has bit b & 63 set
// for each byte b of the needle (of its first period in the short-period case), so a haystack
// byte under the needle's last byte that is not in it skips a whole needle length.
//
// Short-period case (the period is exact): `memory` is the length of the needle prefix known to
// match at `position` after a shift by the period, so it is not compared again. Long-period
// case: `period` is only a lower bound, nothing is remembered, and `memory` (and
// `memory_back`) hold the largest machine word as the mark of this mode. `end` and
// `memory_back` drive the backward search the same way, from the haystack's end.
struct TwoWaySearcher {
  static constexpr usize LONG_PERIOD = static_cast<usize>(-1);

  usize crit_pos;
  usize crit_pos_back;
  usize period;
  u64 byteset;
  usize position;
  usize end;
  usize memory;
  usize memory_back;

  VREL_API static TwoWaySearcher create(Slice<u8> needle, usize haystack_len) noexcept;
  // The maximal suffix of `arr` under byte order `<` (or `>` when `order_greater`), as
  // (start, period).
  VREL_API static std::pair<usize, usize> maximal_suffix(Slice<u8> arr, bool order_greater) noexcept;
  // The same on the reversed `arr`, stopping once the period reaches `known_period`; the start.
  VREL_API static usize reverse_maximal_suffix(Slice<u8> arr, usize known_period, bool order_greater) noexcept;

  bool byteset_contains(u8 b) const noexcept { return (byteset >> (b & 63)) & 1; }

#if defined(__SSE2__)
  // Needles up to this length are located block by block (see `next`).
  static constexpr usize BLOCK_SCAN_MAX_NEEDLE = 32;
  typedef char PatternBytes16 __attribute__((vector_size(16)));
  static PatternBytes16 broadcast16(u8 b) noexcept {
    const char c = static_cast<char>(b);
    return PatternBytes16{c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
  }
  // Bit k set when a[k] == x and b[k] == y, for the 16 bytes at a and at b.
  static unsigned block_hits(const u8* a, PatternBytes16 x, const u8* b, PatternBytes16 y) noexcept {
    PatternBytes16 va, vb;
    __builtin_memcpy(&va, a, 16);
    __builtin_memcpy(&vb, b, 16);
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128((va == x) & (vb == y)));
  }
#endif

  // One forward step. With REJECTS, a step that moved the position without a match returns
  // the skipped range as a `Reject` right away; without, the only `Reject` is the final one
  // (position at the haystack's end: no more matches).
  template <bool REJECTS, bool LONG>
  SearchStep next(const u8* h, usize hl, const u8* n, usize nl) noexcept {
    const usize old_pos = position;
    const usize needle_last = nl - 1;
    for (;;) {
      if (!REJECTS && (LONG || memory <= crit_pos)) {
        // While nothing is remembered, a step is a byte-set test and one comparison at
        // `crit_pos`, which moves the position by a needle length or by one: this loop runs
        // those steps alone, and leaves on a candidate for the full comparison below.
        const u8 crit_byte = n[crit_pos];
        const u8* const tails = h + needle_last;
        const u8* const crits = h + crit_pos;
        const usize limit = hl > needle_last ? hl - needle_last : 0;  // positions with a tail byte
        usize pos = position;
#if defined(__SSE2__)
        if (nl <= BLOCK_SCAN_MAX_NEEDLE) {
          // Short needles: 16 positions at a time, without a branch per position. A match
          // needs two of the needle's bytes in place, its last one and the nearest one before
          // it that differs (so that a run of one byte in the haystack yields no candidates),
          // and the first position with both is the next candidate; every position before it
          // is no match. (For longer needles the byte-set skips below cover more ground per
          // step.)
          usize other = needle_last;
          while (other > 0 && n[--other] == n[needle_last]) {
          }
          const PatternBytes16 other_byte = broadcast16(n[other]);
          const PatternBytes16 last_byte = broadcast16(n[needle_last]);
          while (pos < limit && limit - pos >= 16) {
            const unsigned hits = block_hits(h + pos + other, other_byte, h + pos + needle_last, last_byte);
            if (hits != 0) {
              pos += static_cast<usize>(__builtin_ctz(hits));
              goto candidate;
            }
            pos += 16;
          }
        }
#endif
        // Two forms of the same steps. Where skips are common their outcome is hard to
        // predict, so the shift is chosen without a branch; where shifts by one are common (a
        // run of bytes of the needle, say) a predicted branch is cheaper. A run of shifts by
        // one switches to the second form, a skip switches back.
        for (;;) {
          usize ones = 0;
          while (pos < limit) {
            // (Arithmetic on 0/1, so that the compiler keeps it free of branches.)
            const usize in_set = (byteset >> (tails[pos] & 63)) & 1;
            const usize at_crit = crits[pos] == crit_byte;
            if (VREL_UNLIKELY((in_set & at_crit) != 0)) goto candidate;
            pos += nl ^ ((nl ^ 1) & (0 - in_set));  // 1 when in the set, else the needle length
            ones = (ones + 1) & (0 - in_set);
            if (VREL_UNLIKELY(ones > 8)) break;
          }
          while (pos < limit) {
            if (!byteset_contains(tails[pos])) {
              pos += nl;
              break;
            }
            if (crits[pos] == crit_byte) goto candidate;
            if (++pos >= limit) break;
            if (!byteset_contains(tails[pos])) {
              pos += nl;
              break;
            }
            if (crits[pos] == crit_byte) goto candidate;
            ++pos;
          }
          if (pos >= limit) break;
        }
      candidate:
        if (!LONG && pos != position) memory = 0;
        position = pos;
      }
      if (position + needle_last >= hl) {
        position = hl;
        return SearchStep::reject(old_pos, hl);
      }
      const u8 tail = h[position + needle_last];
      if (REJECTS && old_pos != position) return SearchStep::reject(old_pos, position);
      if (!byteset_contains(tail)) {
        position += nl;
        if (!LONG) memory = 0;
        continue;
      }
      // The right half, left to right.
      usize i = LONG ? crit_pos : (crit_pos > memory ? crit_pos : memory);
      while (i < nl && n[i] == h[position + i]) ++i;
      if (i < nl) {
        position += i - crit_pos + 1;
        if (!LONG) memory = 0;
        continue;
      }
      // The left half, right to left (down to what is remembered).
      const usize lo = LONG ? 0 : memory;
      usize j = crit_pos;
      while (j > lo && n[j - 1] == h[position + j - 1]) --j;
      if (j > lo) {
        position += period;
        if (!LONG) memory = nl - period;
        continue;
      }
      const usize match_pos = position;
      position += nl;
      if (!LONG) memory = 0;
      return SearchStep::match(match_pos, match_pos + nl);
    }
  }

  // One backward step: the mirror image of `next`, from `end` towards the front.
  template <bool REJECTS, bool LONG>
  SearchStep next_back(const u8* h, usize hl, const u8* n, usize nl) noexcept {
    const usize old_end = end;
    for (;;) {
      if (end < nl || end > hl) {  // (a shift past the front wraps `end` around)
        end = 0;
        return SearchStep::reject(0, old_end);
      }
      const usize base = end - nl;
      const u8 front = h[base];
      if (REJECTS && old_end != end) return SearchStep::reject(end, old_end);
      if (!byteset_contains(front)) {
        end -= nl;
        if (!LONG) memory_back = nl;
        continue;
      }
      // The left part, right to left.
      const usize crit = LONG ? crit_pos_back : (crit_pos_back < memory_back ? crit_pos_back : memory_back);
      usize i = crit;
      while (i > 0 && n[i - 1] == h[base + i - 1]) --i;
      if (i > 0) {
        end -= crit_pos_back - (i - 1);
        if (!LONG) memory_back = nl;
        continue;
      }
      // The right part, left to right (up to what is remembered).
      const usize needle_end = LONG ? nl : memory_back;
      usize k = crit_pos_back;
      while (k < needle_end && n[k] == h[base + k]) ++k;
      if (k < needle_end) {
        end -= period;
        if (!LONG) memory_back = period;
        continue;
      }
      end -= nl;
      if (!LONG) memory_back = nl;
      return SearchStep::match(base, base + nl);
    }
  }
};

// Searches for a text: `EmptyNeedle` for the empty text, else `TwoWaySearcher`. Rejected ranges
// are widened to character boundaries, so every step is a valid split of the haystack.
//
// The match steps of the two ends may be mixed: a forward match must end at or before the
// backward cursor and a backward match must start at or after the forward one, so that no
// match is reported twice and none overlaps one taken at the other end. (Where matches of the
// needle can overlap, which ones a mixed walk reports depends on the order of the calls; each
// direction on its own reports the non-overlapping matches in its order.) The single steps
// (`next`, `next_back`) walk one direction each.
class StrSearcher {
 public:
  static constexpr bool DOUBLE_ENDED = true;
  VREL_API StrSearcher(Str haystack, Str needle) noexcept;

  Str haystack() const noexcept { return haystack_; }
  Str needle() const noexcept { return needle_; }

  SearchStep next() { return step<false>(); }
  Option<MatchRange> next_match() { return find_match<false>(); }
  Option<MatchRange> next_reject() { return find_reject<false>(); }
  SearchStep next_back() { return step<true>(); }
  Option<MatchRange> next_match_back() { return find_match<true>(); }
  Option<MatchRange> next_reject_back() { return find_reject<true>(); }

 private:
  friend struct fmt::Debug<StrSearcher>;
  VREL_API SearchStep empty_next();
  VREL_API SearchStep empty_next_back();

  // One two-way step towards the back (BACK) or the front; with REJECTS a step that moved the
  // cursor without a match returns the skipped range.
  template <bool BACK, bool REJECTS>
  SearchStep two_way_step() {
    TwoWaySearcher& s = searcher_.two_way;
    const u8* h = haystack_.as_ptr();
    const u8* n = needle_.as_ptr();
    const usize hl = haystack_.len(), nl = needle_.len();
    const bool long_period = s.memory == TwoWaySearcher::LONG_PERIOD;
    if constexpr (BACK) {
      return long_period ? s.next_back<REJECTS, true>(h, hl, n, nl) : s.next_back<REJECTS, false>(h, hl, n, nl);
    } else {
      return long_period ? s.next<REJECTS, true>(h, hl, n, nl) : s.next<REJECTS, false>(h, hl, n, nl);
    }
  }

  template <bool BACK>
  SearchStep step() {
    if (is_empty_) return BACK ? empty_next_back() : empty_next();
    TwoWaySearcher& s = searcher_.two_way;
    if (BACK ? s.end == 0 : s.position == haystack_.len()) return SearchStep::done();
    SearchStep st = two_way_step<BACK, true>();
    if (!st.is_reject()) return st;
    if constexpr (BACK) {
      usize a = st.start();
      while (!haystack_.is_char_boundary(a)) --a;
      if (a < s.end) s.end = a;
      return SearchStep::reject(a, st.end());
    } else {
      usize b = st.end();
      while (!haystack_.is_char_boundary(b)) ++b;
      if (b > s.position) s.position = b;
      return SearchStep::reject(st.start(), b);
    }
  }

  template <bool BACK>
  Option<MatchRange> find_match() {
    if (is_empty_) {
      for (;;) {
        SearchStep st = BACK ? empty_next_back() : empty_next();
        if (st.is_match()) return MatchRange{st.start(), st.end()};
        if (st.is_done()) return None;
      }
    }
    TwoWaySearcher& s = searcher_.two_way;
    // The cursor of the other end, read before the step moves this one.
    const usize other = BACK ? s.position : s.end;
    SearchStep st = two_way_step<BACK, false>();
    if (!st.is_match()) return None;
    // A match that reaches past the other end's cursor overlaps a match taken there, and
    // every later one in this direction would too: nothing is left between the cursors.
    if (BACK ? st.start() < other : st.end() > other) {
      s.position = haystack_.len();
      s.end = 0;
      return None;
    }
    return MatchRange{st.start(), st.end()};
  }

  template <bool BACK>
  Option<MatchRange> find_reject() {
    for (;;) {
      SearchStep st = step<BACK>();
      if (st.is_reject()) return MatchRange{st.start(), st.end()};
      if (st.is_done()) return None;
    }
  }

  Str haystack_;
  Str needle_;
  bool is_empty_;  // which member of `searcher_` is live
  union {
    EmptyNeedle empty;
    TwoWaySearcher two_way;
  } searcher_;
};

// ---- Several characters ----------------------------------------------------------------

// Walks the characters one by one and asks `char_eq` about each; `C` has
// `bool matches(char32_t)`.
template <class C>
class MultiCharEqSearcher {
 public:
  static constexpr bool DOUBLE_ENDED = true;
  MultiCharEqSearcher(C char_eq, Str haystack) noexcept
      : char_eq_(std::move(char_eq)), haystack_(haystack), char_indices_(haystack) {}

  Str haystack() const noexcept { return haystack_; }

  SearchStep next() {
    Option<IndexedChar> c = char_indices_.next();
    if (c.is_none()) return SearchStep::done();
    const usize end = char_indices_.offset();
    return char_eq_.matches(c->ch) ? SearchStep::match(c->index, end) : SearchStep::reject(c->index, end);
  }
  SearchStep next_back() {
    Option<IndexedChar> c = char_indices_.next_back();
    if (c.is_none()) return SearchStep::done();
    const usize end = c->index + str::len_utf8(c->ch);
    return char_eq_.matches(c->ch) ? SearchStep::match(c->index, end) : SearchStep::reject(c->index, end);
  }
  Option<MatchRange> next_match() { return find_step<true, false>(); }
  Option<MatchRange> next_reject() { return find_step<false, false>(); }
  Option<MatchRange> next_match_back() { return find_step<true, true>(); }
  Option<MatchRange> next_reject_back() { return find_step<false, true>(); }

  const C& char_eq() const noexcept { return char_eq_; }
  const CharIndices& char_indices() const noexcept { return char_indices_; }

 private:
  template <bool MATCH, bool BACK>
  Option<MatchRange> find_step() {
    for (;;) {
      SearchStep s = BACK ? next_back() : next();
      if (s.is_done()) return None;
      if (s.is_match() == MATCH) return MatchRange{s.start(), s.end()};
    }
  }

  C char_eq_;
  Str haystack_;
  CharIndices char_indices_;
};

namespace pattern_internal {
struct SliceEq {
  Slice<char32_t> set;
  bool matches(char32_t c) const noexcept {
    for (char32_t x : set)
      if (x == c) return true;
    return false;
  }
};
template <class F>
struct PredicateEq {
  F f;
  bool matches(char32_t c) { return static_cast<bool>(f(c)); }
};
}  // namespace pattern_internal

// Any character of a set.
class CharSliceSearcher : public MultiCharEqSearcher<pattern_internal::SliceEq> {
 public:
  CharSliceSearcher(Str haystack, Slice<char32_t> set) noexcept
      : MultiCharEqSearcher(pattern_internal::SliceEq{set}, haystack) {}
};

// Any character for which the predicate holds.
template <class F>
class CharPredicateSearcher : public MultiCharEqSearcher<pattern_internal::PredicateEq<F>> {
 public:
  CharPredicateSearcher(Str haystack, F f) noexcept
      : MultiCharEqSearcher<pattern_internal::PredicateEq<F>>(pattern_internal::PredicateEq<F>{std::move(f)},
                                                              haystack) {}
};

// ---- Patterns --------------------------------------------------------------------------

namespace pattern_internal {
template <class P>
inline constexpr bool ALWAYS_FALSE = false;
}  // namespace pattern_internal

template <class P>
inline constexpr bool IS_CHAR = std::is_same_v<P, char32_t>;
template <class P>
inline constexpr bool IS_TEXT = !IS_CHAR<P> && std::is_convertible_v<const P&, Str>;
template <class P>
inline constexpr bool IS_CHAR_SET = std::is_same_v<P, Slice<char32_t>>;
template <class P>
inline constexpr bool IS_PREDICATE = !IS_CHAR<P> && !IS_TEXT<P> && !IS_CHAR_SET<P> &&
                                     std::is_invocable_r_v<bool, P&, char32_t>;

// The searcher for pattern `pat` over `haystack`.
template <class P>
auto into_searcher(Str haystack, const P& pat) {
  if constexpr (IS_CHAR<P>) {
    return CharSearcher(haystack, pat);
  } else if constexpr (IS_TEXT<P>) {
    return StrSearcher(haystack, Str(pat));
  } else if constexpr (IS_CHAR_SET<P>) {
    return CharSliceSearcher(haystack, pat);
  } else if constexpr (IS_PREDICATE<P>) {
    return CharPredicateSearcher<std::decay_t<P>>(haystack, pat);  // (a function becomes a pointer)
  } else {
    static_assert(pattern_internal::ALWAYS_FALSE<P>,
                  "a text pattern is a char32_t (write U'x', not 'x'), a text, a Slice<char32_t> of "
                  "characters or a predicate callable as bool(char32_t)");
  }
}

template <class P>
using SearcherOf = decltype(into_searcher(std::declval<Str>(), std::declval<const P&>()));

// A searcher that can also search from the back (on its own: a fresh searcher for `rfind`).
template <class S>
concept ReverseSearcher = requires(S& s) {
  { s.next_match_back() } -> std::same_as<Option<MatchRange>>;
  { s.next_reject_back() } -> std::same_as<Option<MatchRange>>;
};
// A searcher whose two ends share one unsearched range, so that forward and backward match
// steps may be mixed (what a split from both ends needs).
template <class S>
concept DoubleEndedSearcher = ReverseSearcher<S> && S::DOUBLE_ENDED;

}  // namespace vrel::str::pattern

namespace vrel {
// Match(0, 1), Reject(1, 2), Done
template <>
struct fmt::Debug<str::pattern::SearchStep> {
  VREL_API static fmt::Result fmt(const str::pattern::SearchStep& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::pattern::CharSearcher> {
  VREL_API static fmt::Result fmt(const str::pattern::CharSearcher& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::pattern::EmptyNeedle> {
  VREL_API static fmt::Result fmt(const str::pattern::EmptyNeedle& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::pattern::TwoWaySearcher> {
  VREL_API static fmt::Result fmt(const str::pattern::TwoWaySearcher& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::pattern::StrSearcher> {
  VREL_API static fmt::Result fmt(const str::pattern::StrSearcher& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::pattern::CharSliceSearcher> {
  VREL_API static fmt::Result fmt(const str::pattern::CharSliceSearcher& s, fmt::Formatter& f);
};
// CharPredicateSearcher { haystack: .., char_indices: .. } (the predicate has no rendering)
template <class F>
struct fmt::Debug<str::pattern::CharPredicateSearcher<F>> {
  static fmt::Result fmt(const str::pattern::CharPredicateSearcher<F>& s, fmt::Formatter& f) {
    const Str haystack = s.haystack();
    return f.debug_struct("CharPredicateSearcher")
        .field("haystack", haystack)
        .field("char_indices", s.char_indices())
        .finish();
  }
};
}  // namespace vrel
