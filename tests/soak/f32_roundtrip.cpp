// Every one of the 2^32 f32 bit patterns: the shortest `Display` text must parse back to the
// same value (NaN to a NaN, -0 to 0, since `Display` drops the sign of zero), and `Debug` must
// parse back to the same bits. Spread over the machine's cores (VREL_SOAK_THREADS overrides).
#include "tests/soak/slices.h"
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/float.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/num/dec2flt/dec2flt.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::atomic<uint64_t> failures{0};

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

void sweep(uint64_t from, uint64_t to) {
  vrel::fmt::FixedBuf<128> buf;
  for (uint64_t i = from; i < to; ++i) {
    const uint32_t bits = static_cast<uint32_t>(i);
    float v;
    std::memcpy(&v, &bits, 4);
    buf.clear();
    (void)vrel::fmt::write<"{}">(buf, v);
    auto r = buf.as_str().parse<float>();
    bool ok = r.is_ok();
    if (ok) {
      const float back = r.unwrap_unchecked();
      if (std::isnan(v))
        ok = std::isnan(back);
      else
        ok = bits_of(back) == (v == 0 ? 0u : bits);
    }
    if (ok && !std::isnan(v)) {
      buf.clear();
      (void)vrel::fmt::write<"{:?}">(buf, v);
      auto d = buf.as_str().parse<float>();
      ok = d.is_ok() && bits_of(d.unwrap_unchecked()) == bits;
    }
    if (!ok && failures.fetch_add(1) < 20) std::printf("mismatch: bits %08x text %.*s\n", bits, int(buf.len()), buf.as_str().data());
  }
}

}  // namespace

int main() {
  const unsigned threads = soak_threads();
  // Small slices handed out in turn keep every core busy to the end.
  const uint64_t total = uint64_t(1) << 32;
  const double secs = run_in_slices(threads, total, uint64_t(1) << 22, sweep);
  std::printf("f32 round trip: %llu patterns on %u threads in %.1f s, %llu mismatches\n",
              static_cast<unsigned long long>(total), threads, secs, static_cast<unsigned long long>(failures.load()));
  return failures.load() == 0 ? 0 : 1;
}
