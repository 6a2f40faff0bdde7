// The split iterators: the pieces of a text between the matches of a pattern.
//
//   for (vrel::Str piece : s.split(U',')) ...;         // "a,b," -> "a", "b", ""
//   s.split_terminator(U',');  s.lines();  s.split_whitespace();  s.split_ascii_whitespace();
//
// `Split` yields every piece, including empty ones at either end; `SplitTerminator` drops one
// empty final piece (the separator is a terminator); `Lines` splits at "\n" and drops a "\r"
// before it (`LinesAny` is the same under its older name); `SplitWhitespace` yields the
// non-empty pieces between White_Space runs, `SplitAsciiWhitespace` between runs of ASCII
// whitespace (space, \t, \n, \f, \r). All borrow
// the text. `rsplit`, `rsplit_terminator` and `rsplitn` give the pieces from the back, `splitn`
// at most n pieces, `split_inclusive` keeps each separator at the end of its piece; `matches`
// and `match_indices` (and their `r` forms) yield the matches themselves. Every one of them
// can also be walked from its other end with `next_back()`; the pieces of a text pattern whose
// matches can overlap ("aa" in "aaa") depend on the direction they are found in.
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/str/internal/white_space.h"
#include "vrel/core/str/pattern.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <type_traits>
#include <utility>

namespace vrel::str {

// The state all split iterators share: the unsplit rest is haystack[start, end); `finished` once
// the last piece has been handed out.
template <class S>
struct SplitInternal {
  usize start;
  usize end;
  S matcher;
  bool allow_trailing_empty;
  bool finished;

  SplitInternal(S m, bool allow_trailing) noexcept
      : start(0), end(m.haystack().len()), matcher(std::move(m)), allow_trailing_empty(allow_trailing),
        finished(false) {}

  Option<Str> get_end() noexcept {
    if (finished) return None;
    finished = true;
    if (allow_trailing_empty || end - start > 0) return matcher.haystack().slice_unchecked(start, end);
    return None;
  }

  // The next piece from the front; an inclusive split keeps the match that ends each piece.
  template <bool INCLUSIVE = false>
  Option<Str> next() {
    if (finished) return None;
    const Str h = matcher.haystack();
    if (Option<pattern::MatchRange> m = matcher.next_match()) {
      const Str piece = h.slice_unchecked(start, INCLUSIVE ? m->end : m->start);
      start = m->end;
      return piece;
    }
    return get_end();
  }

  template <bool INCLUSIVE = false>
  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    if (finished) return None;
    if (!allow_trailing_empty) {
      // The empty piece after a final separator is not one; look past it once.
      allow_trailing_empty = true;
      Option<Str> last = next_back<INCLUSIVE>();
      if (last.is_some() && !last->is_empty()) return last;
      if (finished) return None;
    }
    const Str h = matcher.haystack();
    if (Option<pattern::MatchRange> m = matcher.next_match_back()) {
      const Str piece = h.slice_unchecked(m->end, end);
      end = INCLUSIVE ? m->end : m->start;
      return piece;
    }
    finished = true;
    return h.slice_unchecked(start, end);
  }

  Option<Str> next_inclusive() { return next<true>(); }
  Option<Str> next_back_inclusive()
    requires pattern::DoubleEndedSearcher<S>
  {
    return next_back<true>();
  }
};

namespace split_internal {
// Encoding of a split iterator's kind: whether a final empty piece is dropped (the separator
// is a terminator) and whether the pieces come from the back.
template <bool TERMINATOR, bool REVERSE>
inline constexpr Str SPLIT_NAME =
    TERMINATOR ? (REVERSE ? Str("RSplitTerminator") : Str("SplitTerminator")) : (REVERSE ? Str("RSplit") : Str("Split"));
}  // namespace split_internal

// The pieces between matches, from the front or (REVERSE) from the back; with TERMINATOR one
// empty final piece is dropped. `Split`, `SplitTerminator`, `RSplit` and `RSplitTerminator`
// name the four kinds. Both ends can be used on every kind.
template <class S, bool TERMINATOR, bool REVERSE>
class SplitPieces : public str_internal::Iterable<SplitPieces<S, TERMINATOR, REVERSE>> {
 public:
  explicit SplitPieces(S matcher) noexcept : inner_(std::move(matcher), !TERMINATOR) {}
  Option<Str> next()
    requires(!REVERSE || pattern::DoubleEndedSearcher<S>)
  {
    if constexpr (REVERSE) return inner_.next_back();
    else return inner_.next();
  }
  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    if constexpr (REVERSE) return inner_.next();
    else return inner_.next_back();
  }
  const SplitInternal<S>& internal() const noexcept { return inner_; }

 private:
  SplitInternal<S> inner_;
};

template <class S>
using Split = SplitPieces<S, false, false>;
template <class S>
using SplitTerminator = SplitPieces<S, true, false>;
template <class S>
using RSplit = SplitPieces<S, false, true>;
template <class S>
using RSplitTerminator = SplitPieces<S, true, true>;

// At most `count` pieces, from the front or (REVERSE) from the back: the last one is the whole
// unsplit rest. A count of 0 yields nothing.
template <class S, bool REVERSE>
class SplitNPieces : public str_internal::Iterable<SplitNPieces<S, REVERSE>> {
 public:
  SplitNPieces(S matcher, usize count) noexcept : inner_(std::move(matcher), true), count_(count) {}
  Option<Str> next()
    requires(!REVERSE || pattern::DoubleEndedSearcher<S>)
  {
    if (count_ == 0) return None;
    if (--count_ == 0) return inner_.get_end();
    if constexpr (REVERSE) return inner_.next_back();
    else return inner_.next();
  }
  const SplitInternal<S>& internal() const noexcept { return inner_; }
  usize count() const noexcept { return count_; }

 private:
  SplitInternal<S> inner_;
  usize count_;
};

template <class S>
using SplitN = SplitNPieces<S, false>;
template <class S>
using RSplitN = SplitNPieces<S, true>;

// The pieces with the match that ends each one kept at its end; no empty final piece.
template <class S>
class SplitInclusive : public str_internal::Iterable<SplitInclusive<S>> {
 public:
  explicit SplitInclusive(S matcher) noexcept : inner_(std::move(matcher), false) {}
  Option<Str> next() { return inner_.next_inclusive(); }
  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    return inner_.next_back_inclusive();
  }
  const SplitInternal<S>& internal() const noexcept { return inner_; }

 private:
  SplitInternal<S> inner_;
};

// The matches themselves, as texts or (INDICES) as (byte offset, text) pairs, from the front or
// (REVERSE) from the back. Both ends can be used.
template <class S, bool INDICES, bool REVERSE>
class MatchPieces : public str_internal::Iterable<MatchPieces<S, INDICES, REVERSE>> {
 public:
  using Item = std::conditional_t<INDICES, std::pair<usize, Str>, Str>;
  explicit MatchPieces(S matcher) noexcept : matcher_(std::move(matcher)) {}
  Option<Item> next()
    requires(!REVERSE || pattern::DoubleEndedSearcher<S>)
  {
    if constexpr (REVERSE) return item(matcher_.next_match_back());
    else return item(matcher_.next_match());
  }
  Option<Item> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    if constexpr (REVERSE) return item(matcher_.next_match());
    else return item(matcher_.next_match_back());
  }
  const S& matcher() const noexcept { return matcher_; }

 private:
  Option<Item> item(Option<pattern::MatchRange> m) const noexcept {
    if (m.is_none()) return None;
    const Str text = matcher_.haystack().slice_unchecked(m->start, m->end);
    if constexpr (INDICES) return Item(m->start, text);
    else return text;
  }
  S matcher_;
};

template <class S>
using Matches = MatchPieces<S, false, false>;
template <class S>
using RMatches = MatchPieces<S, false, true>;
template <class S>
using MatchIndices = MatchPieces<S, true, false>;
template <class S>
using RMatchIndices = MatchPieces<S, true, true>;

// Lines: pieces ended by "\n" (a final unended piece counts, a final empty one does not), each
// without its "\r\n" or "\n".
class Lines : public str_internal::Iterable<Lines> {
 public:
  explicit Lines(Str s) noexcept : inner_(pattern::CharSearcher(s, U'\n')) {}
  Option<Str> next() noexcept { return strip(inner_.next()); }
  Option<Str> next_back() noexcept { return strip(inner_.next_back()); }
  const SplitTerminator<pattern::CharSearcher>& inner() const noexcept { return inner_; }

 private:
  // A piece that a "\n" ended (it stops before the haystack's end) loses a "\r" before it.
  Option<Str> strip(Option<Str> piece) const noexcept {
    if (piece.is_none()) return None;
    const Str h = inner_.internal().matcher.haystack();
    Str line = *piece;
    if (line.end() < h.end() && line.len() > 0 && line.byte(line.len() - 1) == '\r')
      line = line.slice_unchecked(0, line.len() - 1);
    return line;
  }
  SplitTerminator<pattern::CharSearcher> inner_;
};

// The non-empty pieces between runs of the characters `Pred` accepts: `SplitWhitespace`
// (White_Space) and `SplitAsciiWhitespace` (ASCII whitespace).
template <class Pred>
class NonEmptySplit : public str_internal::Iterable<NonEmptySplit<Pred>> {
 public:
  using Inner = Split<pattern::CharPredicateSearcher<Pred>>;
  explicit NonEmptySplit(Str s) noexcept : inner_(pattern::CharPredicateSearcher<Pred>(s, Pred{})) {}
  Option<Str> next() {
    for (;;) {
      Option<Str> p = inner_.next();
      if (p.is_none() || !p->is_empty()) return p;
    }
  }
  Option<Str> next_back() {
    for (;;) {
      Option<Str> p = inner_.next_back();
      if (p.is_none() || !p->is_empty()) return p;
    }
  }
  const Inner& inner() const noexcept { return inner_; }

 private:
  Inner inner_;
};

// The older name of `Lines`, kept for callers that use it: the same pieces.
class LinesAny : public str_internal::Iterable<LinesAny> {
 public:
  explicit LinesAny(Str s) noexcept : inner_(s) {}
  Option<Str> next() noexcept { return inner_.next(); }
  Option<Str> next_back() noexcept { return inner_.next_back(); }
  const Lines& inner() const noexcept { return inner_; }

 private:
  Lines inner_;
};

}  // namespace vrel::str

namespace vrel {

// SplitInternal { start: .., end: .., matcher: .., allow_trailing_empty: .., finished: .. }
template <class S>
struct fmt::Debug<str::SplitInternal<S>> {
  static fmt::Result fmt(const str::SplitInternal<S>& s, fmt::Formatter& f) {
    return f.debug_struct("SplitInternal")
        .field("start", s.start)
        .field("end", s.end)
        .field("matcher", s.matcher)
        .field("allow_trailing_empty", s.allow_trailing_empty)
        .field("finished", s.finished)
        .finish();
  }
};
// Split(SplitInternal { .. }), and so on for the other three kinds.
template <class S, bool T, bool R>
struct fmt::Debug<str::SplitPieces<S, T, R>> {
  static fmt::Result fmt(const str::SplitPieces<S, T, R>& s, fmt::Formatter& f) {
    return f.debug_tuple(str::split_internal::SPLIT_NAME<T, R>).field(s.internal()).finish();
  }
};
// SplitN { iter: SplitInternal { .. }, count: 2 } (RSplitN the same)
template <class S, bool R>
struct fmt::Debug<str::SplitNPieces<S, R>> {
  static fmt::Result fmt(const str::SplitNPieces<S, R>& s, fmt::Formatter& f) {
    return f.debug_struct(R ? Str("RSplitN") : Str("SplitN")).field("iter", s.internal()).field("count", s.count()).finish();
  }
};
template <class S>
struct fmt::Debug<str::SplitInclusive<S>> {
  static fmt::Result fmt(const str::SplitInclusive<S>& s, fmt::Formatter& f) {
    return f.debug_tuple("SplitInclusive").field(s.internal()).finish();
  }
};
// Matches(<the searcher>), and so on for RMatches, MatchIndices, RMatchIndices.
template <class S, bool I, bool R>
struct fmt::Debug<str::MatchPieces<S, I, R>> {
  static fmt::Result fmt(const str::MatchPieces<S, I, R>& m, fmt::Formatter& f) {
    const Str name = I ? (R ? Str("RMatchIndices") : Str("MatchIndices")) : (R ? Str("RMatches") : Str("Matches"));
    return f.debug_tuple(name).field(m.matcher()).finish();
  }
};
template <>
struct fmt::Debug<str::Lines> {
  VREL_API static fmt::Result fmt(const str::Lines& l, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::SplitWhitespace> {
  VREL_API static fmt::Result fmt(const str::SplitWhitespace& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::LinesAny> {
  VREL_API static fmt::Result fmt(const str::LinesAny& l, fmt::Formatter& f);
};
template <>
struct fmt::Debug<str::SplitAsciiWhitespace> {
  VREL_API static fmt::Result fmt(const str::SplitAsciiWhitespace& s, fmt::Formatter& f);
};

inline str::Lines Str::lines() const noexcept { return str::Lines(*this); }
inline str::SplitWhitespace Str::split_whitespace() const noexcept { return str::SplitWhitespace(*this); }
inline str::LinesAny Str::lines_any() const noexcept { return str::LinesAny(*this); }
inline str::SplitAsciiWhitespace Str::split_ascii_whitespace() const noexcept {
  return str::SplitAsciiWhitespace(*this);
}

}  // namespace vrel
