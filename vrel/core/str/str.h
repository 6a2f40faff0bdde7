// `Str`: a borrowed view of UTF-8 text (pointer and length in bytes), with everything it can do.
//
//   vrel::Str s = "héllo";        // from a string literal: 6 bytes, 5 characters
//   s.len();  s.slice(0, 3) == "hé";  for (char32_t c : s.chars()) ...;  s.find(U'l');
//
// The type and its checked slicing are in "vrel/core/str/str_type.h"; the iterators, the pattern
// search, splitting and trimming in "vrel/core/str/ops.h". This header gathers the two, so that
// every operation `Str` declares is defined for its includers.
#pragma once

#include "vrel/core/str/ops.h"
#include "vrel/core/str/str_type.h"
