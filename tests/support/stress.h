// Sizes for stress tests: the full count in the plain suite, a smaller one under the
// sanitizers, which run the same code many times slower (the full count adds nothing to what
// they can find).
//
//   const int rounds = vrel_test::stress_count(100000, 5000);
#pragma once

namespace vrel_test {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
inline constexpr bool UNDER_SANITIZER = true;
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif

constexpr int stress_count(int plain, int sanitized) { return UNDER_SANITIZER ? sanitized : plain; }

}  // namespace vrel_test
