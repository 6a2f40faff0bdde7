// The personality routine of every frame the language's compiler emits: the unwinder calls it
// for each such frame, in the search phase and again in the clean-up phase, and it answers
// from the frame's exception table (see "vrel/panic_unwind/eh_table.h").
//
//   .cfi_personality 0x9b, DW.ref.vrel_eh_personality    // in a frame's unwind information
//
// The exception's class is not consulted: clean-ups run for panics and foreign exceptions
// alike, and a catch point accepts both. A foreign exception is refused only when the catch
// point hands it to `__vrel_panic_cleanup`. A malformed table is a fatal phase-1 error in
// either phase, which makes the unwinder give up and `_Unwind_RaiseException` return.
//
// `vrel_eh_personality` is declared in the C view, in this layer's types (`UnwindReasonCode`,
// `UnwindAction`, `UnwindException`, `UnwindContext`).
#pragma once

#include "vrel/abi.h"
#include "vrel/panic_unwind/unwinder.h"
