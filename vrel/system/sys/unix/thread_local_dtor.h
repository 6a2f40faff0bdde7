// The per-thread destructor list behind thread-locals with destructors.
//
//   vrel::sys::unix::thread_local_dtor::register_dtor(&slot, &destroy_slot);
//   // at this thread's exit: destroy_slot(&slot), in registration order
//
// Each thread keeps a list of (address, destructor) pairs. The first registration of a thread
// registers the list runner with the platform's thread-exit hook; at exit the runner calls
// every destructor with its address, first registered first, then runs whatever those
// destructors registered in turn, pass after pass, until a pass registers nothing. Entries
// registered after the runner has finished are never run. Registering allocates (memory
// exhaustion goes to the allocation-error handler); nothing blocks.
#pragma once

#include "vrel/core/macros.h"

namespace vrel::sys::unix::thread_local_dtor {

using Dtor = void (*)(void* object);

VREL_API void register_dtor(void* object, Dtor dtor);

}  // namespace vrel::sys::unix::thread_local_dtor
