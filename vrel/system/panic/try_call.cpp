/*
 * Forwards to `try_cleanup`, so try_call.h need not include panicking.h.
 */
#include "vrel/system/panic/try_call.h"

#include "vrel/system/panic/panicking.h"

namespace vrel::panicking {

RawAnyBox catch_cleanup(void* exception) { return panicking::try_cleanup(exception); }

}  // namespace vrel::panicking
