// `Stash`: what a parsed image needs to keep alive besides its own file: further mapped files
// (a separate debug file).
//
//   Slice<u8> bytes = stash.cache_mmap(std::move(map));   // valid as long as the stash
//
// Everything handed to a stash lives, at a fixed address, until the stash is released. Not
// safe for use by two threads at once.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/mmap.h"

#include <utility>

namespace vrel::backtrace::backtrace_internal {

class Stash {
 public:
  Stash() = default;
  Stash(const Stash&) = delete;
  Stash& operator=(const Stash&) = delete;

  // Keeps the mapping; its bytes stay where they are.
  Slice<u8> cache_mmap(sys::unix::Mmap&& map) {
    mmaps_.push(std::move(map));
    return mmaps_[mmaps_.len() - 1].bytes();
  }

 private:
  // (A mapping's bytes stay put when the list grows; only the owners move.)
  Vec<sys::unix::Mmap> mmaps_;
};

}  // namespace vrel::backtrace::backtrace_internal
