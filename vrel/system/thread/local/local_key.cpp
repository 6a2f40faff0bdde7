/*
 * The cold side of a failed thread-local access: `LocalKey::with` calls in here when its accessor
 * gives null, while `try_with` hands the same `AccessError` back for formatting.
 */
#include "vrel/system/thread/local/local_key.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/panicking.h"

namespace vrel::thread::thread_internal {

void panic_access_error(const char* file, usize file_len, u32 line, u32 col) {
  // Rebuilt from its pieces so that the panic carries the position of the `with` call, not of this
  // function.
  Location loc = Location::internal_constructor(Str::from_raw_parts(file, file_len), line, col);
  AccessError err;
  result::unwrap_failed("cannot access a Thread Local Storage value during or after destruction", &err,
                        &fmt::erased<fmt::Debug, AccessError>, loc);
}

}  // namespace vrel::thread::thread_internal

namespace vrel::fmt {

Result Display<thread::AccessError>::fmt(const thread::AccessError&, Formatter& f) {
  return f.pad("already destroyed");
}

Result Debug<thread::AccessError>::fmt(const thread::AccessError&, Formatter& f) {
  return f.debug_struct("AccessError").finish();
}

}  // namespace vrel::fmt
