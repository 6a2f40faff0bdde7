// Everything a `Str` can do: validation, iteration, pattern search, splitting and trimming.
//
//   #include "vrel/core/str/ops.h"
//   s.contains("needle");  s.find(U'é');  for (vrel::Str w : s.split_whitespace()) ...;
//
// This header completes the operations that "vrel/core/str/str_type.h" declares on `Str`. The
// pattern operations take any pattern `vrel::str::pattern::into_searcher` accepts: a `char32_t`,
// a text, a `Slice<char32_t>` set of characters, or a `bool(char32_t)` predicate. `rfind`,
// `strip_suffix`, `ends_with` and `trim_end_matches` search from the back; the searchers of
// every pattern kind support that.
#pragma once

#include "vrel/core/option.h"
#include "vrel/core/slice/memchr.h"
#include "vrel/core/str/error.h"
#include "vrel/core/str/internal/utf8.h"
#include "vrel/core/str/internal/white_space.h"
#include "vrel/core/str/iter.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/pattern.h"
#include "vrel/core/str/split.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/str/encode.h"
#include "vrel/core/str/validations.h"

#include <utility>

namespace vrel {

// The order test matters on its own: on "abc", 3 and 1 are both boundaries, yet get(3, 1) must
// give `None`. `slice_unchecked` checks nothing further, so `is_char_boundary` also has to turn
// down positions past the end.
inline Option<Str> Str::get(usize from, usize to) const noexcept {
  if (from <= to && is_char_boundary(from) && is_char_boundary(to)) return slice_unchecked(from, to);
  return None;
}
inline Option<Str> Str::get_from(usize from) const noexcept {
  if (is_char_boundary(from)) return slice_unchecked(from, len_);
  return None;
}
inline Option<Str> Str::get_to(usize to) const noexcept {
  if (is_char_boundary(to)) return slice_unchecked(0, to);
  return None;
}

namespace str_internal {

// The first character, if any.
inline Option<char32_t> first_char(Str s) noexcept { return s.chars().next(); }
inline Option<char32_t> last_char(Str s) noexcept { return s.chars().next_back(); }

// Whether the single-character pattern `pat` (not a text) matches `c`.
template <class P>
bool char_pattern_matches(const P& pat, char32_t c) {
  if constexpr (str::pattern::IS_CHAR<P>) return c == pat;
  else if constexpr (str::pattern::IS_CHAR_SET<P>) return str::pattern::pattern_internal::SliceEq{pat}.matches(c);
  else {
    // The copy lets a predicate with a non-const call operator run although `pat` is const, and
    // decay turns a function into a pointer. As the copy is made per call, state the predicate
    // changes in itself does not carry over to the next character, unlike in
    // `CharPredicateSearcher`, which keeps one predicate for the whole walk.
    std::decay_t<P> f = pat;
    return static_cast<bool>(f(c));
  }
}

}  // namespace str_internal

template <class P>
bool Str::contains(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    // A one-byte text is ASCII, and ASCII bytes do not occur inside longer UTF-8 sequences, so a
    // plain byte search finds true matches and spares the needle's preparation. An empty needle
    // passes both shortcuts and is found at once, even in an empty text.
    if (needle.len() == 1) return slice::memchr(needle.byte(0), as_bytes()).is_some();
    if (needle.len() > len_) return false;
  }
  return str::pattern::into_searcher(*this, pat).next_match().is_some();
}

template <class P>
bool Str::starts_with(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    // The length test has to come first, since the slice is unchecked. That slice may cut a
    // character in two, but then it cannot equal the needle, which is valid text.
    return needle.len() <= len_ && slice_unchecked(0, needle.len()) == needle;
  } else {
    // Non-text patterns look at one character, so an empty text never starts with one.
    Option<char32_t> c = str_internal::first_char(*this);
    return c.is_some() && str_internal::char_pattern_matches(pat, *c);
  }
}

template <class P>
bool Str::ends_with(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    // Without the length test the unsigned subtraction would wrap for a needle longer than the
    // text.
    return needle.len() <= len_ && slice_unchecked(len_ - needle.len(), len_) == needle;
  } else {
    Option<char32_t> c = str_internal::last_char(*this);
    return c.is_some() && str_internal::char_pattern_matches(pat, *c);
  }
}

// The result is a byte offset, not a character count: in "éa" the `a` is found at 2. An empty
// needle is found at 0.
template <class P>
Option<usize> Str::find(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    if (needle.len() == 1) return slice::memchr(needle.byte(0), as_bytes());
    if (needle.len() > len_) return None;
  }
  Option<str::pattern::MatchRange> m = str::pattern::into_searcher(*this, pat).next_match();
  if (m.is_none()) return None;
  return m->start;
}

// Gives the start of the match that ends last, which can overlap the one `find` gives: in "aaa"
// the needle "aa" is at 1 here and at 0 there. An empty needle is found at the text's length.
template <class P>
Option<usize> Str::rfind(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    if (needle.len() == 1) return slice::memrchr(needle.byte(0), as_bytes());
    if (needle.len() > len_) return None;
  }
  Option<str::pattern::MatchRange> m = str::pattern::into_searcher(*this, pat).next_match_back();
  if (m.is_none()) return None;
  return m->start;
}

// `SearcherOf` names whatever `into_searcher` returns for the pattern, so the iterator type
// follows the pattern kind by itself; the split and match methods below are built alike. The
// searcher borrows this text and a text or set pattern, so both must outlive the iterator.
template <class P>
auto Str::split(const P& pat) const {
  return str::Split<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::split_terminator(const P& pat) const {
  return str::SplitTerminator<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

// Cuts at the first match and leaves the match out of both halves: "a=b=c" at `=` gives "a" and
// "b=c". An empty needle matches at 0, which gives an empty first half.
template <class P>
Option<std::pair<Str, Str>> Str::split_once(const P& pat) const {
  Option<str::pattern::MatchRange> m = str::pattern::into_searcher(*this, pat).next_match();
  if (m.is_none()) return None;
  return std::pair<Str, Str>(slice_unchecked(0, m->start), slice_unchecked(m->end, len_));
}

// Cuts at the last match instead: "a=b=c" at `=` gives "a=b" and "c".
template <class P>
Option<std::pair<Str, Str>> Str::rsplit_once(const P& pat) const {
  Option<str::pattern::MatchRange> m = str::pattern::into_searcher(*this, pat).next_match_back();
  if (m.is_none()) return None;
  return std::pair<Str, Str>(slice_unchecked(0, m->start), slice_unchecked(m->end, len_));
}

template <class P>
auto Str::rsplit(const P& pat) const {
  return str::RSplit<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::rsplit_terminator(const P& pat) const {
  return str::RSplitTerminator<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

// The count is handed on unchanged, zero included, so its meaning rests with `SplitN`, which takes
// it after the searcher.
template <class P>
auto Str::splitn(usize n, const P& pat) const {
  return str::SplitN<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat), n);
}

template <class P>
auto Str::rsplitn(usize n, const P& pat) const {
  return str::RSplitN<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat), n);
}

template <class P>
auto Str::split_inclusive(const P& pat) const {
  return str::SplitInclusive<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::matches(const P& pat) const {
  return str::Matches<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::rmatches(const P& pat) const {
  return str::RMatches<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::match_indices(const P& pat) const {
  return str::MatchIndices<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

template <class P>
auto Str::rmatch_indices(const P& pat) const {
  return str::RMatchIndices<str::pattern::SearcherOf<P>>(str::pattern::into_searcher(*this, pat));
}

// Removes one match at most, so "aab" without `a` is "ab", and tells a missing prefix (`None`)
// from an empty remainder. An empty needle succeeds and returns the whole text.
template <class P>
Option<Str> Str::strip_prefix(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    if (!starts_with(needle)) return None;
    return slice_unchecked(needle.len(), len_);
  } else {
    str::Chars it = chars();
    Option<char32_t> c = it.next();
    if (c.is_none() || !str_internal::char_pattern_matches(pat, *c)) return None;
    // The iterator has moved past the matched character, so what it still holds is the remainder.
    return it.as_str();
  }
}

template <class P>
Option<Str> Str::strip_suffix(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    if (!ends_with(needle)) return None;
    // `ends_with` has shown that the needle fits, so the subtraction cannot wrap.
    return slice_unchecked(0, len_ - needle.len());
  } else {
    str::Chars it = chars();
    Option<char32_t> c = it.next_back();
    if (c.is_none() || !str_internal::char_pattern_matches(pat, *c)) return None;
    return it.as_str();
  }
}

template <class P>
Str Str::trim_start_matches(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    // Repeated prefixes: the same non-overlapping matches a forward search would report.
    const Str needle(pat);
    // An empty needle would match forever without moving `i`.
    if (needle.is_empty()) return *this;
    usize i = 0;
    while (len_ - i >= needle.len() && slice_unchecked(i, i + needle.len()) == needle) i += needle.len();
    return slice_unchecked(i, len_);
  } else {
    str::Chars it = chars();
    for (;;) {
      // Taken before the step, so the character that ends the trimming stays in the result. When
      // the characters run out, it is the empty text.
      const Str rest = it.as_str();
      Option<char32_t> c = it.next();
      if (c.is_none() || !str_internal::char_pattern_matches(pat, *c)) return rest;
    }
  }
}

template <class P>
Str Str::trim_end_matches(const P& pat) const {
  if constexpr (str::pattern::IS_TEXT<P>) {
    const Str needle(pat);
    if (needle.is_empty()) return *this;
    // With "xabab" and "ab", `j` goes from 5 to 3 to 1 and "x" is left. The length test in the
    // loop keeps `j - needle.len()` from wrapping.
    usize j = len_;
    while (j >= needle.len() && slice_unchecked(j - needle.len(), j) == needle) j -= needle.len();
    return slice_unchecked(0, j);
  } else {
    str::Chars it = chars();
    for (;;) {
      const Str rest = it.as_str();
      Option<char32_t> c = it.next_back();
      if (c.is_none() || !str_internal::char_pattern_matches(pat, *c)) return rest;
    }
  }
}

// The second pass sees what the first one left, so overlapping matches are not both removed:
// "ababa" trimmed of "aba" loses the leading three bytes and stays "ba".
template <class P>
Str Str::trim_matches(const P& pat) const {
  // (For a text pattern: the leading matches go first, then the trailing ones of what is left.)
  return trim_start_matches(pat).trim_end_matches(pat);
}

// White space goes through the predicate branch one character at a time, and a text of nothing
// else becomes empty. As these are noexcept, the predicate must not throw.
inline Str Str::trim() const noexcept { return trim_matches(str_internal::IsWhiteSpace{}); }
inline Str Str::trim_start() const noexcept { return trim_start_matches(str_internal::IsWhiteSpace{}); }
inline Str Str::trim_end() const noexcept { return trim_end_matches(str_internal::IsWhiteSpace{}); }

}  // namespace vrel
