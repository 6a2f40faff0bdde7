// The global allocation entry points: every heap allocation of the library and of the programs
// linked against it goes through these five fixed names.
//
//   void* p = __vrel_alloc(64, 8);   ...   __vrel_dealloc(p, 64, 8);
//
// A size of 0 never reaches them (callers use a dangling pointer equal to the alignment
// instead). Null is the only failure signal; `__vrel_alloc_error_handler` never returns.
//
// Behind them stand the default entry points, exported under their own names: the system
// allocator's four operations (`__vrel_system_*`, the platform C allocator with a detour for
// over-aligned requests) and the out-of-memory handler `vrel_oom` (calls the allocation-error
// hook, then aborts). `__vrel_default_alloc_error_handler` is the panicking out-of-memory
// handler for programs that run without the system layer; in this library the error handler
// always resolves to `vrel_oom`.
//
// All of them are declared once, in the C view that compiled callers use too.
#pragma once

#include "vrel/abi.h"
