/*
 * Renders a `TryReserveError` as a sentence or in debug form, both worded by
 * `is_capacity_overflow()`; an error from the formatter is passed back to the caller.
 */
#include "vrel/alloc/collections/try_reserve_error.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel::fmt {

Result Display<collections::TryReserveError>::fmt(const collections::TryReserveError& e, Formatter& f) {
  VREL_TRY(f.write_str("memory allocation failed"));
  return f.write_str(e.is_capacity_overflow() ? Str(" because the computed capacity exceeded the collection's maximum")
                                              : Str(" because the memory allocator returned a error"));
}

Result Debug<collections::TryReserveError>::fmt(const collections::TryReserveError& e, Formatter& f) {
  if (e.is_capacity_overflow()) return f.write_str("CapacityOverflow");
  // Read only after the overflow kind has returned, since that kind stores alignment 0, which is
  // no valid layout.
  const alloc::Layout layout = e.layout();
  const Unit non_exhaustive{};
  return f.debug_struct("AllocError").field("layout", layout).field("non_exhaustive", non_exhaustive).finish();
}

}  // namespace vrel::fmt
