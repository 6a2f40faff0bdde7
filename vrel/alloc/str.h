// Owned results from borrowed text: copies, repetition, and copying into an existing buffer.
//
//   vrel::String s = vrel::str::to_owned("ab");
//   vrel::String r = vrel::str::repeat("ab", 5);   // "ababababab", one allocation of 10 bytes
//
// Every result is allocated at exactly its final size.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::str {

inline String to_owned(Str s) { return String::from(s); }

// `n` copies of `s` (see `vrel::repeat`); panics "capacity overflow" when the total length
// does not fit in a machine word.
inline String repeat(Str s, usize n) { return String::from_utf8_unchecked(vrel::repeat(s.as_bytes(), n)); }

// Makes `target` a copy of `s`, reusing its buffer.
inline void clone_into(Str s, String& target) { target.assign(s); }

}  // namespace vrel::str
