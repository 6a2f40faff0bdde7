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
#pragma once

#include "vrel/core/macros.h"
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

extern "C" {
// Takes the payload out of `payload` (`take_box`), raises it and, should that return (no frame
// took it, or the unwinder failed), releases it and gives back the unwinder's reason code.
VREL_API vrel::u32 __vrel_start_panic(vrel::BoxMeUp* payload);
// The payload of an exception a catch point received; the block is freed. A foreign exception
// is released through the unwinder, then the process ends ("Vrel cannot catch foreign
// exceptions").
VREL_API vrel::RawAnyBox __vrel_panic_cleanup(void* exception);
// Fatal runtime error "Vrel panics must be rethrown".
[[noreturn]] VREL_API void __vrel_drop_panic();
// Fatal runtime error "Vrel cannot catch foreign exceptions".
[[noreturn]] VREL_API void __vrel_foreign_exception();

// The catch frame (see catch.S): body(data), then 0; or, when a panic unwinds out of body,
// on_catch(data, exception) and 1.
// (Called through the global offset table where the compiler allows it, without the
// procedure-linkage stub: the normal path of every catch costs one jump less.)
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::noplt]]
#endif
VREL_API int __vrel_try(void (*body)(void* data), void* data, void (*on_catch)(void* data, void* exception));

// Supplied by the system layer, the runtime's only way up: the fatal runtime error ("fatal
// runtime error: " + the `len` bytes at `message` + a line feed on descriptor 2, then abort).
[[noreturn]] VREL_API void __vrel_fatal_runtime_error(const char* message, vrel::usize len) noexcept;
}
