// Demangling symbol names for display: C++ names through the host's demangler, and the form
// without a hash suffix that short backtraces show.
//
//   Option<String> d = backtrace_internal::demangle(raw);          // "_ZN3foo3barEv" -> "foo::bar()"
//   Str shown = backtrace_internal::without_hash(d->as_str());     // "a::b::h0123456789abcdef" -> "a::b"
//
// Only names in the C++ mangling are demangled ("_Z...", or "__Z..." with the extra underscore
// Mach-O symbol tables put in front of every name); others, and names that are not UTF-8, have
// no demangled form (a plain C name such as "f" would otherwise read as the type "float").
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"

namespace vrel::backtrace::backtrace_internal {

Option<String> demangle(Slice<u8> raw);

// `s` without a final path component "::h" + 16 lowercase hexadecimal digits, the hash that
// names of this language's own mangling carry (C++ names carry none).
Str without_hash(Str s) noexcept;

}  // namespace vrel::backtrace::backtrace_internal
