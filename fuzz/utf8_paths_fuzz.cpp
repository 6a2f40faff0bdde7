// The vector UTF-8 validator against the scalar one: the same answer, error position and length
// included, for the input behind every prefix length of ASCII and of multi-byte text from 0 to 63
// bytes (so that each of its bytes meets every position in a 64-byte chunk), and at every start
// address alignment up to 32.
#include "vrel/core/std_detect/detect.h"
#include "vrel/core/str/internal/utf8_validation.h"
#include "vrel/core/str/ops.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Outcome = vrel::Result<vrel::Unit, vrel::str::Utf8Error>;

void same(const Outcome& a, const Outcome& b) {
  if (a.is_ok() != b.is_ok()) std::abort();
  if (a.is_err() && !(a.unwrap_err() == b.unwrap_err())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!vrel::std_detect::is_x86_feature_detected(vrel::std_detect::Feature::avx2)) return 0;
  static const uint8_t two[] = {0xD0, 0xB4};
  std::vector<uint8_t> buf(size + 64 + 32);
  for (size_t prefix = 0; prefix < 64; ++prefix) {
    for (int kind = 0; kind < 2; ++kind) {
      const size_t shift = (prefix * 7 + static_cast<size_t>(kind) * 13) % 32;
      uint8_t* p = buf.data() + shift;
      for (size_t i = 0; i < prefix; ++i) p[i] = kind == 0 ? uint8_t{'a'} : two[i % 2];
      if (kind == 1 && prefix % 2 == 1) p[prefix - 1] = 'a';  // whole characters only
      if (size > 0) std::memcpy(p + prefix, data, size);
      same(vrel::str_internal::validate_utf8_scalar(p, prefix + size),
           vrel::str_internal::validate_utf8_avx2(p, prefix + size));
    }
  }
  return 0;
}
