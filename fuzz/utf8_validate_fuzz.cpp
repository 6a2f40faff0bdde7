// Validation against an independent byte-by-byte checker, on the input at every alignment, through
// the public entry and through each validator the processor can run.
#include "tests/core/str/utf8_reference.h"
#include "vrel/core/std_detect/detect.h"
#include "vrel/core/str/internal/utf8_validation.h"
#include "vrel/core/str/ops.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vrel_test::RefOutcome want = vrel_test::ref_validate(data, size);
  std::vector<uint8_t> buf(size + 8);
  const bool avx2 = vrel::std_detect::is_x86_feature_detected(vrel::std_detect::Feature::avx2);
  for (size_t shift = 0; shift < 8; ++shift) {
    if (size > 0) std::memcpy(buf.data() + shift, data, size);
    auto r = vrel::str::from_utf8(vrel::Slice<vrel::u8>(buf.data() + shift, size));
    if (r.is_ok() != want.ok) std::abort();
    auto scalar = vrel::str_internal::validate_utf8_scalar(buf.data() + shift, size);
    if (scalar.is_ok() != want.ok || (!want.ok && !(scalar.unwrap_err() == r.unwrap_err()))) std::abort();
    if (avx2) {
      auto vec = vrel::str_internal::validate_utf8_avx2(buf.data() + shift, size);
      if (vec.is_ok() != want.ok || (!want.ok && !(vec.unwrap_err() == r.unwrap_err()))) std::abort();
    }
    if (!want.ok) {
      const vrel::str::Utf8Error e = r.unwrap_err();
      if (e.valid_up_to() != want.valid_up_to) std::abort();
      if (e.error_len().is_some() != want.error_len.has_value()) std::abort();
      if (want.error_len && *e.error_len() != *want.error_len) std::abort();
      // The valid prefix is valid on its own.
      if (vrel::str::from_utf8(vrel::Slice<vrel::u8>(buf.data() + shift, e.valid_up_to())).is_err()) std::abort();
    }
  }
  return 0;
}
