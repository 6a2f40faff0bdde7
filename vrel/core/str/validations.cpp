/*
 * Picks the AVX2 or the scalar UTF-8 validator on each call.
 */
#include "vrel/core/str/validations.h"

#include "vrel/core/std_detect/detect.h"
#include "vrel/core/str/internal/utf8_validation.h"

namespace vrel::str {

Result<Unit, Utf8Error> run_utf8_validation(const u8* v, usize len) noexcept {
  // Length is tested first, so short inputs skip the CPU feature query.
  if (len >= str_internal::VECTOR_VALIDATION_MIN_LEN &&
      std_detect::is_x86_feature_detected(std_detect::Feature::avx2))
    return str_internal::validate_utf8_avx2(v, len);
  return str_internal::validate_utf8_scalar(v, len);
}

}  // namespace vrel::str
