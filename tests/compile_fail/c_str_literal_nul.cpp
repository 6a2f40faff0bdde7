// expect-error: literal_holds_a_nul_before_its_end
#include "vrel/system/ffi/c_str.h"
// The NUL at index 1 precedes the literal's own terminator, so compilation fails.
constexpr vrel::CStr BAD = vrel::CStr::from_literal("a\0b");
