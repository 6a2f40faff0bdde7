/*
 * Picks the vector width for each byte search at run time and forwards the text's pointer and
 * length unchanged.
 */
#include "vrel/core/slice/memchr.h"

#include "vrel/core/slice/internal/byte_search.h"
#include "vrel/core/std_detect/detect.h"

namespace vrel::slice {

Option<usize> memchr(u8 x, Slice<u8> text) noexcept {
  // The length test comes first, so a 31-byte text goes to the 16-byte search without querying the
  // processor.
  if (text.len() >= 32 && std_detect::is_x86_feature_detected(std_detect::Feature::avx2))
    return ::vrel::slice_internal::memchr_avx2(x, text.data(), text.len());
  return ::vrel::slice_internal::memchr_sse2(x, text.data(), text.len());
}

Option<usize> memrchr(u8 x, Slice<u8> text) noexcept {
  if (text.len() >= 32 && std_detect::is_x86_feature_detected(std_detect::Feature::avx2))
    return ::vrel::slice_internal::memrchr_avx2(x, text.data(), text.len());
  return ::vrel::slice_internal::memrchr_sse2(x, text.data(), text.len());
}

}  // namespace vrel::slice
