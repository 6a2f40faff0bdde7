// `Stash`: what a parsed image needs to keep alive besides its own file: further mapped files
// (a separate debug file, an archive) and byte buffers built while reading.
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

namespace vrel::backtrace_internal {

class Stash {
 public:
  Stash() = default;
  Stash(const Stash&) = delete;
  Stash& operator=(const Stash&) = delete;

  // A zeroed buffer of `size` bytes.
  SliceMut<u8> allocate(usize size) {
    buffers_.push(Vec<u8>::from_elem(0, size));
    Vec<u8>& b = buffers_[buffers_.len() - 1];
    return b.as_mut_slice();
  }
  // Keeps the mapping; its bytes stay where they are.
  Slice<u8> cache_mmap(sys::unix::Mmap&& map) {
    mmaps_.push(std::move(map));
    return mmaps_[mmaps_.len() - 1].bytes();
  }

 private:
  // (A buffer's bytes stay put when the list of buffers grows; only the owners move.)
  Vec<Vec<u8>> buffers_;
  Vec<sys::unix::Mmap> mmaps_;
};

}  // namespace vrel::backtrace_internal
