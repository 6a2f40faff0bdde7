#include "vrel/panic_unwind/try_call.h"

#include "vrel/panic_unwind/panic_runtime.h"

namespace vrel::panic_unwind {

RawAnyBox catch_cleanup(void* exception) { return __vrel_panic_cleanup(exception); }

}  // namespace vrel::panic_unwind
