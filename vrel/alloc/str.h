// Owned results from borrowed text: copies, repetition, copying into an existing buffer,
// replacing matches, and case conversion.
//
//   vrel::String s = vrel::str::to_owned("ab");
//   vrel::String r = vrel::str::repeat("ab", 5);   // "ababababab", one allocation of 10 bytes
//   vrel::str::to_lowercase("ΟΔΟΣ");               // "οδος": a word-final sigma becomes ς
//   vrel::str::replace("a-b-c", U'-', "+");        // "a+b+c"; replacen(.., 1) gives "a+b-c"
//
// Copies and repetitions are allocated at exactly their final size. The case conversions
// allocate the input's length once up front and grow only when the mapped text is longer
// (ß upper-cases to SS, İ lower-cases to i followed by U+0307).
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/ops.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::str {

inline String to_owned(Str s) { return String::from(s); }

// `n` copies of `s` (see `vrel::repeat`); panics "capacity overflow" when the total length
// does not fit in a machine word.
inline String repeat(Str s, usize n) { return String::from_utf8_unchecked(vrel::repeat(s.as_bytes(), n)); }

// Makes `target` a copy of `s`, reusing its buffer.
inline void clone_into(Str s, String& target) { target.assign(s); }

// The text with the first `n` non-overlapping matches of `pat` (any pattern of `Str::find`)
// replaced by `to`, found from the front; the rest is copied as it is.
template <class P>
String replacen(Str s, const P& pat, Str to, usize n) {
  String out;
  usize last = 0;
  auto searcher = pattern::into_searcher(s, pat);
  for (; n > 0; --n) {
    Option<pattern::MatchRange> m = searcher.next_match();
    if (m.is_none()) break;
    out.push_str(s.slice_unchecked(last, m->start));
    out.push_str(to);
    last = m->end;
  }
  out.push_str(s.slice_unchecked(last, s.len()));
  return out;
}
// Every match replaced.
template <class P>
String replace(Str s, const P& pat, Str to) {
  return replacen(s, pat, to, static_cast<usize>(-1));
}

// The text with every character replaced by its full lower-case mapping (one to three
// characters). A capital sigma becomes the final form ς when a cased letter comes before it
// and none after it, looking past case-ignorable characters (apostrophes, full stops,
// combining marks) both ways; otherwise σ.
VREL_API String to_lowercase(Str s);
// The text with every character replaced by its full upper-case mapping; no context rule.
VREL_API String to_uppercase(Str s);
// Only A-Z (a-z) changed; every other byte copied as it is. Capacity exactly the length.
VREL_API String to_ascii_lowercase(Str s);
VREL_API String to_ascii_uppercase(Str s);

}  // namespace vrel::str
