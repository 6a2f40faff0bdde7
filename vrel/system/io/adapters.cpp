/*
 * Panics before a count above `limit_` could wrap the subtraction in `Take::read`.
 */
#include "vrel/system/io/adapters.h"

#include "vrel/core/panicking.h"

namespace vrel::io {

namespace io_internal {
void take_overflow_fail() { panicking::panic("number of read bytes exceeds limit", Location{}); }
}  // namespace io_internal

}  // namespace vrel::io
