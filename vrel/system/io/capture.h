// Output capture: diverts what a thread prints (and its panic report) into a shared in-memory
// buffer instead of the standard streams.
//
//   vrel::io::LocalStream buf = vrel::Arc<vrel::sync::Mutex<vrel::Vec<vrel::u8>>>::make();
//   vrel::Option<vrel::io::LocalStream> prev = vrel::io::set_output_capture(vrel::Some(buf.clone()));
//
// Each thread has one capture slot (`OUTPUT_CAPTURE`), empty at first. `set_output_capture`
// installs a capture for the calling thread (or removes it, given nothing) and returns what
// was installed before. The buffer is shared: whoever holds another handle reads what was
// captured, under its mutex. A process that never installs a capture never touches any
// thread's slot: the process-wide `OUTPUT_CAPTURE_USED` flag, false at start and true for good
// from the first installation on, is looked at first. Once it is true, calling
// `set_output_capture` on a thread whose local storage has been destroyed (during its exit)
// panics with "cannot access a Thread Local Storage value during or after destruction".
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/system/sync/mutex.h"

#include <atomic>
#include <utility>

namespace vrel::io {

// A capture buffer: shared, behind a poisoning mutex.
using LocalStream = Arc<sync::Mutex<Vec<u8>>>;

namespace io_internal {

// Set (relaxed) by the first installation anywhere in the process; never cleared.
VREL_API extern std::atomic<bool> OUTPUT_CAPTURE_USED;

VREL_API Option<LocalStream> set_output_capture_slow(Option<LocalStream>&& sink);

// Whether the calling thread's capture slot has ever been reached (for tests of the fast path).
VREL_API bool slot_touched() noexcept;

}  // namespace io_internal

// Whether any thread has ever installed a capture.
VREL_INLINE bool output_capture_used() noexcept {
  return io_internal::OUTPUT_CAPTURE_USED.load(std::memory_order_relaxed);
}

// Installs `sink` as the calling thread's capture; returns the previous one.
inline Option<LocalStream> set_output_capture(Option<LocalStream> sink) {
  if (sink.is_none() && !output_capture_used()) return None;
  return io_internal::set_output_capture_slow(std::move(sink));
}

namespace io_internal {
VREL_API bool print_to_buffer(const fmt::Arguments& args);
}  // namespace io_internal

// For the print entry points: when the calling thread has a capture, formats `args` into its
// buffer and returns true; otherwise (or when the thread's slot is already destroyed) returns
// false without doing anything. While formatting, the capture is out of the slot, so text that
// a formatting function prints meanwhile goes to the real stream instead of deadlocking on the
// buffer's mutex; it is put back afterwards, also when formatting panics. The buffer's mutex
// is entered even when poisoned; write failures are ignored.
inline bool print_to_buffer_if_capture_used(const fmt::Arguments& args) {
  if (VREL_LIKELY(!output_capture_used())) return false;
  return io_internal::print_to_buffer(args);
}

}  // namespace vrel::io
