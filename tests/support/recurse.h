// Infinite recursion for the stack-overflow tests: deeper and deeper until the stack runs out.
//
//   return vrel_test::recurse(0);   // never returns
#pragma once

namespace vrel_test {

// Never cleared, which the compiler cannot know, so the recursion is neither folded nor
// turned into a loop.
inline volatile bool g_keep_going = true;

[[gnu::noinline]] inline int recurse(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  if (!g_keep_going) return pad[0];
  return recurse(n + 1) + pad[0];
}

}  // namespace vrel_test
