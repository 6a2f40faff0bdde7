// A value that counts whether it was called and destroyed, for checking what became of a
// closure or a result handed to another thread.
//
//   std::atomic<int> ran{0}, destroyed{0};
//   spawn([p = vrel_test::DropProbe(&ran, &destroyed)] { p(); });
#pragma once

#include <atomic>

namespace vrel_test {

struct DropProbe {
  std::atomic<int>* ran;
  std::atomic<int>* destroyed;
  bool live = true;
  DropProbe(std::atomic<int>* r, std::atomic<int>* d) : ran(r), destroyed(d) {}
  DropProbe(DropProbe&& o) noexcept : ran(o.ran), destroyed(o.destroyed) { o.live = false; }
  ~DropProbe() {
    if (live) ++*destroyed;
  }
  void operator()() const { ++*ran; }
};

}  // namespace vrel_test
