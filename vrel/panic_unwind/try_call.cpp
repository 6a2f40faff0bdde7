/*
 * Hands a caught exception to `try_cleanup` and returns the payload it yields.
 */
#include "vrel/panic_unwind/try_call.h"

#include "vrel/system/panicking.h"

namespace vrel::panic_unwind {

RawAnyBox catch_cleanup(void* exception) { return panicking::try_cleanup(exception); }

}  // namespace vrel::panic_unwind
