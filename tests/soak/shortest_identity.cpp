// The shortest digits of the library (fast generator and fallbacks) against the reference
// generators of tests/core/num/shortest_reference.h: every f32 bit pattern and 10^9 random f64
// patterns (VREL_SOAK_F64 overrides the count), spread over the machine's cores
// (VREL_SOAK_THREADS overrides). Every 64th value is also checked as `{:e}` and `{:?}` text.
#include "tests/core/num/shortest_reference.h"
#include "tests/soak/slices.h"
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/float.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/num/flt2dec/strategy/grisu.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vrel::num::flt2dec;

// Shared by all worker threads and not reset between the two passes, so the count printed after
// the f32 pass includes the f64 mismatches.
std::atomic<uint64_t> failures{0};

template <class T>
void one(T v, bool with_text) {
  const DecodeResult dr = decode(v);
  // Values not decoded as Finite are skipped without being counted, so the totals main prints are
  // patterns visited, not digit strings compared.
  if (dr.full.kind != FullDecoded::Kind::Finite) return;
  uint8_t want[MAX_SIG_DIGITS], got[MAX_SIG_DIGITS];
  const Digits r = shortest_reference::reference_shortest(dr.full.finite, want);
  const Digits g = strategy::grisu::format_shortest(dr.full.finite, vrel::SliceMut<uint8_t>(got, MAX_SIG_DIGITS));
  // Bytes are compared only once r and g agree, and only the first r.len of them, because the rest
  // of the buffers may be uninitialised.
  bool ok = r == g && std::memcmp(want, got, r.len) == 0;
  if (ok && with_text) {
    const std::string digits(reinterpret_cast<const char*>(want), r.len);
    vrel::fmt::FixedBuf<512> buf;
    (void)vrel::fmt::write<"{:e}">(buf, v);
    ok = shortest_reference::exp_form(digits, r.exp, dr.negative, false) == std::string(buf.as_str().data(), buf.as_str().len());
    buf.clear();
    (void)vrel::fmt::write<"{:?}">(buf, v);
    ok = ok && shortest_reference::dec_form(digits, r.exp, dr.negative, 1) == std::string(buf.as_str().data(), buf.as_str().len());
  }
  // fetch_add returns the count before this mismatch, so 0 to 19 print: the first 20 across all
  // threads. Later ones are only counted.
  if (!ok && failures.fetch_add(1) < 20) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    std::printf("mismatch: %zu-byte pattern %llx\n", sizeof v, static_cast<unsigned long long>(bits));
  }
}

// splitmix64: a fixed, seekable sequence of random f64 patterns.
uint64_t mix(uint64_t i) {
  // The result depends on i alone, so threads can take slices in any order and a rerun sees the
  // same patterns. Without the + 1, index 0 would stay 0 through every step.
  uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int main() {
  const unsigned threads = soak_threads();
  uint64_t f64_total = 1000000000;
  if (const char* env = std::getenv("VREL_SOAK_F64")) f64_total = std::strtoull(env, nullptr, 10);

  const double f64_secs = run_in_slices(threads, f64_total, uint64_t(1) << 20, [](uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i) {
      double v;
      const uint64_t bits = mix(i);
      std::memcpy(&v, &bits, 8);
      one(v, (i & 63) == 0);
    }
  });
  std::printf("shortest f64: %llu random patterns on %u threads in %.1f s, %llu mismatches\n",
              static_cast<unsigned long long>(f64_total), threads, f64_secs,
              static_cast<unsigned long long>(failures.load()));
  std::fflush(stdout);
  const double f32_secs = run_in_slices(threads, uint64_t(1) << 32, uint64_t(1) << 20, [](uint64_t from, uint64_t to) {
    // i must be wider than 32 bits: a 32-bit counter would wrap to 0 before reaching the last
    // slice's end, 2^32.
    for (uint64_t i = from; i < to; ++i) {
      float v;
      const uint32_t bits = static_cast<uint32_t>(i);
      std::memcpy(&v, &bits, 4);
      // Here i is the pattern itself, so the text check falls on floats whose low six bits are
      // zero.
      one(v, (i & 63) == 0);
    }
  });
  std::printf("shortest f32: all %llu patterns on %u threads in %.1f s, %llu mismatches in all\n",
              static_cast<unsigned long long>(uint64_t(1) << 32), threads, f32_secs,
              static_cast<unsigned long long>(failures.load()));
  return failures.load() == 0 ? 0 : 1;
}
