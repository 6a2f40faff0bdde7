// The panic runtime: wraps a panic's payload into an exception of the platform unwinder and
// raises it, and turns the exception object a catch point received back into the payload.
//
//   u32 code = __vrel_start_panic(&box_me_up);        // returns only if nobody took it
//   vrel::RawAnyBox payload = __vrel_panic_cleanup(exception);   // at the catch point
//
// The exception object is one 80-byte heap block (layout below). It lives from
// `__vrel_start_panic` until a catch point passes it to `__vrel_panic_cleanup` (the payload goes
// on to the catching code), or until a foreign runtime that caught it destroys it through the
// cleanup function stored in it, which ends the process: a panic may pass through foreign
// frames but never be swallowed by them. In between it belongs to the unwinder.
//
// The runtime's entry points (`__vrel_start_panic`, `__vrel_panic_cleanup`, `__vrel_drop_panic`,
// `__vrel_foreign_exception`, the catch frame `__vrel_try`) and the one it needs of the system
// layer (`__vrel_fatal_runtime_error`) are declared in the C view.
#pragma once

#include "vrel/abi.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/types.h"
#include "vrel/panic_unwind/unwinder.h"

#include <cstddef>

namespace vrel::panic_unwind {

// This runtime's exception class: the bytes "VRELPNC\0" read as a big-endian word.
inline constexpr u64 VREL_EXCEPTION_CLASS = 0x5652454C504E4300ULL;

// The exception object:
//   offset  0  exception class                 (VREL_EXCEPTION_CLASS)
//   offset  8  cleanup function                (called by a foreign runtime that destroys it)
//   offset 16  six words private to the unwinder, zeroed at creation
//   offset 64  the payload: data pointer, then its AnyTable
// The host unwinder declares its own header 16-aligned, so the block is allocated that way.
struct Exception {
  UnwindException header;
  RawAnyBox payload;
};
inline constexpr usize EXCEPTION_SIZE = 80;
inline constexpr usize EXCEPTION_ALIGN = 16;
static_assert(sizeof(Exception) == EXCEPTION_SIZE && alignof(Exception) == EXCEPTION_ALIGN);
static_assert(offsetof(UnwindException, exception_cleanup) == 8 && offsetof(UnwindException, private_words) == 16);
static_assert(offsetof(Exception, payload) == 64);

}  // namespace vrel::panic_unwind
