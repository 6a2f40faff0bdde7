/*
 * Walks the loader's image list by index and passes each entry that has both a name and a header
 * to a plain callback, along with the caller's opaque context.
 */
#include "vrel/system/sys/unix/loaded_images.h"

#include "vrel/system/sys/unix/compat/dyld.h"

namespace vrel::sys::unix::unix_internal {

void for_each_loaded_image(void (*f)(void* ctx, const LoadedImage& image), void* ctx) noexcept {
  const uint32_t n = _dyld_image_count();
  for (uint32_t i = 0; i < n; ++i) {
    const char* name = _dyld_get_image_name(i);
    if (name == nullptr) continue;
    const void* header = _dyld_get_image_header(i);
    if (header == nullptr) continue;
    f(ctx, LoadedImage{name, header, static_cast<u64>(_dyld_get_image_vmaddr_slide(i))});
  }
}

}  // namespace vrel::sys::unix::unix_internal
