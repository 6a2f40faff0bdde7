// Every 32-bit value, signed and unsigned: decimal, hexadecimal and octal renderings against
// the C++ library's <charconv>, and each rendering parsed back. Spread over the machine's cores.
#include "vrel/core/num/int_parse.h"
#include "vrel/vrel.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace vrel;

// Shared by the threads of both passes. It counts values, not renderings: a value wrong in several
// bases adds one.
std::atomic<u64> failures{0};

template <class T>
bool same(fmt::FixedBuf<64>& buf, T v, int base) {
  // std::to_chars writes no terminator, so the length comes from the returned end pointer. For an
  // i32 of -1, base 16 expects "ffffffff", not "-1".
  char want[64];
  // The radix forms show the bits: the unsigned value of the same width.
  std::to_chars_result r = base == 10 ? std::to_chars(want, want + sizeof want, v)
                                      : std::to_chars(want, want + sizeof want, static_cast<u32>(v), base);
  const usize n = static_cast<usize>(r.ptr - want);
  const Str got = buf.as_str();
  return got.len() == n && std::memcmp(got.data(), want, n) == 0;
}

template <class T>
void sweep(u64 from, u64 to) {
  fmt::FixedBuf<64> buf;
  // The counter is 64 bits wide because `to` can be 2^32, which a u32 would never reach. For i32,
  // an index of 4294967295 stands for -1.
  for (u64 i = from; i < to; ++i) {
    const T v = static_cast<T>(static_cast<u32>(i));
    buf.clear();
    (void)fmt::write<"{}">(buf, v);
    bool ok = same(buf, v, 10) && num::from_str_radix<T>(buf.as_str(), 10).unwrap() == v;
    buf.clear();
    (void)fmt::write<"{:x}">(buf, v);
    // Parsed as u32 even when T is i32, since "ffffffff" is outside the range of i32.
    ok = ok && same(buf, v, 16) && num::from_str_radix<u32>(buf.as_str(), 16).unwrap() == static_cast<u32>(v);
    buf.clear();
    (void)fmt::write<"{:o}">(buf, v);
    ok = ok && same(buf, v, 8) && num::from_str_radix<u32>(buf.as_str(), 8).unwrap() == static_cast<u32>(v);
    // fetch_add returns the count before the addition, so only the first ten mismatches are
    // printed.
    if (!ok && failures.fetch_add(1) < 10) std::fprintf(stderr, "mismatch at %llu\n", static_cast<unsigned long long>(i));
  }
}

}  // namespace

int main() {
  const unsigned threads = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 2;
  // The extra 1 makes the slices cover the division's remainder; with 8 threads the last starts at
  // 3758096391 and is cut off at 2^32.
  const u64 total = u64(1) << 32, step = total / threads + 1;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      const u64 from = t * step, to = from + step < total ? from + step : total;
      pool.emplace_back(pass == 0 ? &sweep<u32> : &sweep<i32>, from, to);
    }
    // Destroying a joinable std::thread terminates the program, so each pass joins its pool before
    // leaving the scope.
    for (std::thread& th : pool) th.join();
  }
  std::printf("int_sweep: %s (%llu mismatches)\n", failures.load() ? "FAILED" : "ok",
              static_cast<unsigned long long>(failures.load()));
  return failures.load() ? 1 : 0;
}
