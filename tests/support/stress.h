// Sizes for stress tests: the full count in the plain suite, a smaller one under
// ThreadSanitizer, which runs the same code many times slower.
//
//   const int rounds = vrel_test::stress_count(100000, 5000);
#pragma once

namespace vrel_test {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_TSAN = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool UNDER_TSAN = true;
#else
inline constexpr bool UNDER_TSAN = false;
#endif
#else
inline constexpr bool UNDER_TSAN = false;
#endif

constexpr int stress_count(int plain, int tsan) { return UNDER_TSAN ? tsan : plain; }

}  // namespace vrel_test
