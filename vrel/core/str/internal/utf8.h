// Counting and indexing the scalars of valid UTF-8; the codec itself is "vrel/core/str/utf8.h".
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/str/utf8.h"
#include "vrel/core/types.h"

namespace vrel::str_internal {

// The number of scalars in valid UTF-8: the bytes that are not continuation bytes.
VREL_API usize char_count(Str s) noexcept;

// The byte offset at which scalar number `n` (counted from 0) begins, or `s.len()` when the
// text has at most `n` scalars.
VREL_API usize char_offset(Str s, usize n) noexcept;

}  // namespace vrel::str_internal
