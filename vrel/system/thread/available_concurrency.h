// How many threads the machine can run at the same time: the number of processors online.
//
//   vrel::io::Result<vrel::num::NonZeroUsize> n = vrel::thread::available_concurrency();
//   vrel::usize workers = n.is_ok() ? n.unwrap_unchecked().get() : 1;
//
// Asks the host on every call (processors may come and go). Fails with the host's error when
// the query fails, and with `NotFound` "The number of hardware threads is not known for the
// target platform" when the host has no answer. Does not block.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/num/nonzero.h"
#include "vrel/system/io/error.h"

namespace vrel::thread {

VREL_API io::Result<num::NonZeroUsize> available_concurrency();

}  // namespace vrel::thread
