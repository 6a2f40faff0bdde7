// The symbolization cache: the list of images the process had loaded when it was first
// needed, and the last few of them parsed for lookups.
//
//   Cache& c = backtrace_internal::global_cache();   // under the global backtrace lock
//   c.resolve(adjusted_addr, [](const Found& f) { ... });
//
// The image that owns an address is the first in the list with a segment holding it; the
// lookup inside it is the address minus the image's bias. Parsed images (`Mapping`s) are kept
// most recently used first, at most MAPPINGS_CACHE_SIZE of them; using another image parses
// it (a failure is not remembered, so it is tried again next time) and pushes the least
// recently used one out. The process-wide cache is made on first use and never refreshed:
// images loaded later are not found. It has no lock of its own.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/mapping.h"

#include <type_traits>

namespace vrel::backtrace::backtrace_internal {

inline constexpr usize MAPPINGS_CACHE_SIZE = 4;

struct LibrarySegment {
  usize stated_virtual_memory_address;
  usize len;
};

// An image loaded in the process: its path, its segments as it states them, and what was added
// to a stated address to place it in memory.
struct Library {
  Vec<u8> name;
  Vec<LibrarySegment> segments;
  usize bias;
};

// The images the loader lists now, in its order.
Vec<Library> native_libraries();

class Cache {
 public:
  explicit Cache(Vec<Library>&& libraries, MappingOptions opts = MappingOptions());
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Reports what is known at `addr` (an address in memory, already adjusted); returns the
  // number of symbols reported.
  template <class F>
  usize resolve(u64 addr, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return resolve(addr, [](void* c, const Found& fd) { (*static_cast<Fn*>(c))(fd); }, static_cast<void*>(&f));
  }
  usize resolve(u64 addr, void (*f)(void* ctx, const Found& found), void* ctx);

  Slice<Library> libraries() const noexcept { return libraries_.as_slice(); }
  // The library indices of the cached mappings, most recently used first.
  Vec<usize> cached() const;
  // How many mappings have been built so far.
  usize built() const noexcept { return built_; }

 private:
  struct Entry {
    usize library;
    Box<Mapping> mapping;
  };
  Mapping* mapping_for(usize library);

  Vec<Library> libraries_;
  Vec<Entry> mappings_;
  MappingOptions opts_;
  usize built_ = 0;
};

// The process's cache, made on first use. The caller holds the global backtrace lock.
Cache& global_cache();

}  // namespace vrel::backtrace::backtrace_internal
