// Shared fixtures of the heap tests: an element type that counts its lifetimes, and a runner
// for the small programs of tests/programs.
#pragma once

#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Under AddressSanitizer an impossible request must come back as null, as it does from the C
// allocator. Expand once in one file of a test program.
#if defined(__SANITIZE_ADDRESS__)
#define VREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VREL_TEST_ASAN 1
#endif
#endif
#ifdef VREL_TEST_ASAN
#define VREL_TEST_ALLOCATOR_MAY_RETURN_NULL() \
  extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#else
#define VREL_TEST_ALLOCATOR_MAY_RETURN_NULL()
#endif

namespace vrel_test {

// Counts constructions and destructions; the payload doubles as an identity.
struct Tracked {
  static inline long live = 0;
  static inline long constructed = 0;
  static inline long destroyed = 0;
  static void reset() { live = constructed = destroyed = 0; }

  int v;
  bool alive = true;
  Tracked(int x = 0) : v(x) { ++live, ++constructed; }
  Tracked(const Tracked& o) : v(o.v) {
    EXPECT_TRUE(o.alive) << "copied a destroyed element";
    ++live, ++constructed;
  }
  Tracked(Tracked&& o) noexcept : v(o.v) {
    EXPECT_TRUE(o.alive) << "moved a destroyed element";
    ++live, ++constructed;
  }
  Tracked& operator=(const Tracked& o) {
    EXPECT_TRUE(alive && o.alive);
    v = o.v;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    v = o.v;
    return *this;
  }
  ~Tracked() {
    EXPECT_TRUE(alive) << "destroyed twice";
    alive = false;
    --live, ++destroyed;
  }
  bool operator==(const Tracked& o) const { return v == o.v; }
};

// Runs tests/programs/<name> with `args`. In sanitized builds an impossible request must come
// back as null, as from the C allocator, and the sanitizer's notes about it are dropped.
inline Outcome run_alloc_program(const std::string& name, std::vector<std::string> args = {}) {
  Spawn how;
  how.env = {"ASAN_OPTIONS=allocator_may_return_null=1"};
  Outcome o = run_program(name, std::move(args), how);
  o.err = strip_sanitizer_notes(o.err);
  return o;
}

}  // namespace vrel_test
