/*
 * Hands the query to the Unix thread layer and returns its count or error unchanged.
 */
#include "vrel/system/thread/available_concurrency.h"

#include "vrel/system/sys/unix/thread.h"

namespace vrel::thread {

io::Result<num::NonZeroUsize> available_concurrency() { return sys::unix::thread::available_concurrency(); }

}  // namespace vrel::thread
