// Listing a directory's entry names, for the few places outside the file-system module that
// search a directory (debug-symbol bundles beside an image).
//
//   bool ok = vrel::sys::unix::list_dir(path.as_c_str(), [&](vrel::Slice<vrel::u8> name) { ...; return true; });
//
// The callback receives each entry's name as raw bytes (valid only during the call), "." and
// ".." left out, in the order the platform returns them; returning false stops the listing.
// The result is false when the directory cannot be opened or reading it fails part-way
// (entries seen before the failure have been passed on). The directory's descriptor is
// close-on-exec and closed before returning. Blocks as the file system does.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"

#include <type_traits>

namespace vrel::sys::unix::unix_internal {
VREL_API bool list_dir(const CStr& path, bool (*f)(void* ctx, Slice<u8> name), void* ctx) noexcept;
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

template <class F>
bool list_dir(const CStr& path, F&& f) {
  using Fn = std::remove_reference_t<F>;
  return unix_internal::list_dir(
      path, [](void* ctx, Slice<u8> name) -> bool { return (*static_cast<Fn*>(ctx))(name); }, static_cast<void*>(&f));
}

}  // namespace vrel::sys::unix
