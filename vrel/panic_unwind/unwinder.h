// The platform unwinder as this library sees it: the two-phase, table-driven interface of the
// Itanium exception-handling ABI, provided by the platform's unwind library.
//
//   UnwindReasonCode rc = uw::raise_exception(&exception->header);
//   vrel::fmt::write<"{:?}">(sink, rc);   // "_URC_END_OF_STACK"
//
// The declarations are our own, bound to the unwinder's fixed symbol names with assembler
// labels, so that they never clash with a platform header that a program includes next to
// ours. Only the first two private words of the header are the unwinder's on this host; the
// other four are kept for the layout callers rely on.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::panic_unwind {

// Reason codes; values are the unwinder's. `Debug` prints the names below.
enum class UnwindReasonCode : u32 {
  _URC_NO_REASON = 0,
  _URC_FOREIGN_EXCEPTION_CAUGHT = 1,
  _URC_FATAL_PHASE2_ERROR = 2,
  _URC_FATAL_PHASE1_ERROR = 3,
  _URC_NORMAL_STOP = 4,
  _URC_END_OF_STACK = 5,
  _URC_HANDLER_FOUND = 6,
  _URC_INSTALL_CONTEXT = 7,
  _URC_CONTINUE_UNWIND = 8,
  _URC_FAILURE = 9,
};

// Bits of the action argument of a personality routine.
using UnwindAction = i32;
inline constexpr UnwindAction UA_SEARCH_PHASE = 1;
inline constexpr UnwindAction UA_CLEANUP_PHASE = 2;
inline constexpr UnwindAction UA_HANDLER_FRAME = 4;
inline constexpr UnwindAction UA_FORCE_UNWIND = 8;

// The unwinder's per-frame state; opaque.
struct UnwindContext;

// The exception header every runtime's exception object starts with: its 8-byte class, the
// function a foreign runtime calls to destroy it, and six words private to the unwinder.
struct UnwindException;
using UnwindCleanupFn = void (*)(UnwindReasonCode reason, UnwindException* exception);

struct alignas(16) UnwindException {
  u64 exception_class;
  UnwindCleanupFn exception_cleanup;
  usize private_words[6];
};
static_assert(sizeof(UnwindException) == 64);

// A stack walk's per-frame callback: `_URC_NO_REASON` goes on to the caller's frame, anything
// else (`_URC_FAILURE` by convention) ends the walk.
using UnwindTraceFn = UnwindReasonCode (*)(UnwindContext* context, void* arg);

// The personality routine's type: version, action bits, exception class, exception, context.
using PersonalityFn = UnwindReasonCode (*)(i32, UnwindAction, u64, UnwindException*, UnwindContext*);

// DWARF numbers of the registers that carry an exception into a landing pad on x86-64 (rax, rdx).
inline constexpr i32 EH_DATA_REGISTER_0 = 0;
inline constexpr i32 EH_DATA_REGISTER_1 = 1;

namespace uw {
UnwindReasonCode raise_exception(UnwindException* exception) __asm__("_Unwind_RaiseException");
void delete_exception(UnwindException* exception) __asm__("_Unwind_DeleteException");
const void* get_language_specific_data(UnwindContext* context) __asm__("_Unwind_GetLanguageSpecificData");
usize get_ip_info(UnwindContext* context, int* ip_before_insn) __asm__("_Unwind_GetIPInfo");
usize get_region_start(UnwindContext* context) __asm__("_Unwind_GetRegionStart");
usize get_text_rel_base(UnwindContext* context) __asm__("_Unwind_GetTextRelBase");
usize get_data_rel_base(UnwindContext* context) __asm__("_Unwind_GetDataRelBase");
void set_gr(UnwindContext* context, int reg, usize value) __asm__("_Unwind_SetGR");
void set_ip(UnwindContext* context, usize ip) __asm__("_Unwind_SetIP");
// Walks the calling thread's stack from the caller of this function outwards, calling `trace`
// once per frame.
UnwindReasonCode backtrace(UnwindTraceFn trace, void* arg) __asm__("_Unwind_Backtrace");
usize get_ip(UnwindContext* context) __asm__("_Unwind_GetIP");
usize get_cfa(UnwindContext* context) __asm__("_Unwind_GetCFA");
}  // namespace uw

}  // namespace vrel::panic_unwind

namespace vrel::fmt {
// The code's name ("_URC_END_OF_STACK"); a value outside the list prints as its number.
template <>
struct Debug<panic_unwind::UnwindReasonCode> {
  VREL_API static Result fmt(const panic_unwind::UnwindReasonCode& c, Formatter& f);
};
}  // namespace vrel::fmt
