// Build-wide attribute macros.
//
// VREL_API marks what the shared library exports; everything else is hidden. Fast paths stay
// small and inline; their slow halves are VREL_COLD (out of line, laid out away from hot code).
#pragma once

#define VREL_API __attribute__((visibility("default")))
#define VREL_HIDDEN __attribute__((visibility("hidden")))
#define VREL_COLD [[gnu::cold, gnu::noinline]]
#define VREL_NOINLINE [[gnu::noinline]]
#define VREL_INLINE [[gnu::always_inline]] inline
#define VREL_LIKELY(x) __builtin_expect(!!(x), 1)
#define VREL_UNLIKELY(x) __builtin_expect(!!(x), 0)
