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
// the text; `next_back()` is there when the searcher's two ends share their range (character
// patterns; not text patterns).
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/str/internal/white_space.h"
#include "vrel/core/str/pattern.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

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

  Option<Str> next() {
    if (finished) return None;
    const Str h = matcher.haystack();
    if (Option<pattern::MatchRange> m = matcher.next_match()) {
      const Str piece = h.slice_unchecked(start, m->start);
      start = m->end;
      return piece;
    }
    return get_end();
  }

  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    if (finished) return None;
    if (!allow_trailing_empty) {
      // The empty piece after a final separator is not one; look past it once.
      allow_trailing_empty = true;
      Option<Str> last = next_back();
      if (last.is_some() && !last->is_empty()) return last;
      if (finished) return None;
    }
    const Str h = matcher.haystack();
    if (Option<pattern::MatchRange> m = matcher.next_match_back()) {
      const Str piece = h.slice_unchecked(m->end, end);
      end = m->start;
      return piece;
    }
    finished = true;
    return h.slice_unchecked(start, end);
  }
};

template <class S>
class Split : public str_internal::Iterable<Split<S>> {
 public:
  explicit Split(S matcher) noexcept : inner_(std::move(matcher), true) {}
  Option<Str> next() { return inner_.next(); }
  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    return inner_.next_back();
  }
  const SplitInternal<S>& internal() const noexcept { return inner_; }

 private:
  SplitInternal<S> inner_;
};

template <class S>
class SplitTerminator : public str_internal::Iterable<SplitTerminator<S>> {
 public:
  explicit SplitTerminator(S matcher) noexcept : inner_(std::move(matcher), false) {}
  Option<Str> next() { return inner_.next(); }
  Option<Str> next_back()
    requires pattern::DoubleEndedSearcher<S>
  {
    return inner_.next_back();
  }
  const SplitInternal<S>& internal() const noexcept { return inner_; }

 private:
  SplitInternal<S> inner_;
};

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

// The non-empty pieces between runs of White_Space.
class SplitWhitespace : public str_internal::Iterable<SplitWhitespace> {
 public:
  using Inner = Split<pattern::CharPredicateSearcher<str_internal::IsWhiteSpace>>;
  explicit SplitWhitespace(Str s) noexcept
      : inner_(pattern::CharPredicateSearcher<str_internal::IsWhiteSpace>(s, str_internal::IsWhiteSpace{})) {}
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

// The non-empty pieces between runs of ASCII whitespace.
class SplitAsciiWhitespace : public str_internal::Iterable<SplitAsciiWhitespace> {
 public:
  using Inner = Split<pattern::CharPredicateSearcher<str_internal::IsAsciiWhitespace>>;
  explicit SplitAsciiWhitespace(Str s) noexcept
      : inner_(pattern::CharPredicateSearcher<str_internal::IsAsciiWhitespace>(s, str_internal::IsAsciiWhitespace{})) {}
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
template <class S>
struct fmt::Debug<str::Split<S>> {
  static fmt::Result fmt(const str::Split<S>& s, fmt::Formatter& f) {
    return f.debug_tuple("Split").field(s.internal()).finish();
  }
};
template <class S>
struct fmt::Debug<str::SplitTerminator<S>> {
  static fmt::Result fmt(const str::SplitTerminator<S>& s, fmt::Formatter& f) {
    return f.debug_tuple("SplitTerminator").field(s.internal()).finish();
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
