// The images the process has loaded, as the platform loader lists them: the main program
// first, then its libraries in load order.
//
//   vrel::sys::unix::for_each_loaded_image([](const vrel::sys::unix::LoadedImage& im) { use(im.name, im.header); });
//
// Images without a name (nothing on disk behind them) or without a header are left out. The
// name is the path the image was loaded from, NUL-terminated, and the header the image's
// header in memory; both are valid during the call only (copy what must outlive it). `slide`
// is what the loader added to the image's stated addresses. Images loaded or unloaded by other
// threads during the walk may or may not be seen.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel::sys::unix {

struct LoadedImage {
  const char* name;
  const void* header;
  u64 slide;
};

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::unix_internal {
VREL_API void for_each_loaded_image(void (*f)(void* ctx, const LoadedImage& image), void* ctx) noexcept;
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

template <class F>
void for_each_loaded_image(F&& f) {
  using Fn = std::remove_reference_t<F>;
  unix_internal::for_each_loaded_image(
      [](void* ctx, const LoadedImage& im) { (*static_cast<Fn*>(ctx))(im); }, static_cast<void*>(&f));
}

}  // namespace vrel::sys::unix
