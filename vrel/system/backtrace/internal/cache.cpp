/*
 * Lists the loaded images and answers address lookups from a small set of parsed ones. resolve
 * finds the image whose segments hold the address, gets its Mapping through mapping_for, and
 * passes on the address with the bias removed. The list order in mappings_ is the order of use,
 * and callers must serialize access.
 */
#include "vrel/system/backtrace/internal/cache.h"

#include "vrel/system/backtrace/internal/macho.h"
#include "vrel/system/sys/unix/elf.h"
#include "vrel/system/sys/unix/loaded_images.h"

#include <cstring>

namespace vrel::backtrace::backtrace_internal {

Vec<Library> native_libraries() {
  Vec<Library> out;
  sys::unix::for_each_loaded_image([&](const sys::unix::LoadedImage& im) {
    Library lib;
    lib.name = Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(im.name), std::strlen(im.name)));
    lib.bias = im.slide;
    Vec<macho::ImageSegment> segs;
    u64 bias = 0;
    // Mach-O is tried first and may replace the bias with its own; an image that is neither Mach-O
    // nor ELF is left out of the list.
    if (macho::image_segments(static_cast<const u8*>(im.header), im.slide, segs, bias)) {
      lib.bias = bias;
      for (const macho::ImageSegment& s : segs) lib.segments.push(LibrarySegment{s.vmaddr, s.vmsize});
    } else {
      // This host's loader lists ELF images: their loadable segments, placed by the load address
      // alone (code does not start at file offset 0, so nothing is re-based).
      auto add = [](void* ctx, u64 vaddr, u64 memsz) {
        static_cast<Library*>(ctx)->segments.push(LibrarySegment{vaddr, memsz});
      };
      if (!sys::unix::elf::for_each_load_segment(im.header, add, &lib)) return;
    }
    out.push(std::move(lib));
  });
  return out;
}

Cache::Cache(Vec<Library>&& libraries, MappingOptions opts) : libraries_(std::move(libraries)), opts_(opts) {}

Vec<usize> Cache::cached() const {
  Vec<usize> v;
  for (const Entry& e : mappings_) v.push(e.library);
  return v;
}

// The index must be within libraries_. The returned pointer is good until its entry is pushed out
// by a later call.
Mapping* Cache::mapping_for(usize library) {
  for (usize i = 0; i < mappings_.len(); ++i) {
    if (mappings_[i].library != library) continue;
    if (i != 0) {
      Entry e = mappings_.remove(i);
      mappings_.insert(0, std::move(e));
    }
    return mappings_[0].mapping.get();
  }
  Option<Box<Mapping>> m = Mapping::open_image(libraries_[library].name.as_slice(), opts_);
  if (!m) return nullptr;
  ++built_;
  // Eviction comes after the image has opened, so a failed open costs no cached entry.
  if (mappings_.len() == MAPPINGS_CACHE_SIZE) (void)mappings_.pop();
  mappings_.insert(0, Entry{library, std::move(*m)});
  return mappings_[0].mapping.get();
}

usize Cache::resolve(u64 addr, void (*f)(void* ctx, const Found& found), void* ctx) {
  for (usize i = 0; i < libraries_.len(); ++i) {
    const Library& lib = libraries_[i];
    bool owns = false;
    for (const LibrarySegment& s : lib.segments) {
      const usize start = lib.bias + s.stated_virtual_memory_address;  // (sums wrap)
      // With bias 0x1000 and a segment at 0x200 of length 0x100, the addresses 0x1200 to 0x12ff
      // match, and 0x1234 is looked up as 0x234.
      owns |= start <= addr && addr < start + s.len;
    }
    if (!owns) continue;
    Mapping* m = mapping_for(i);
    // The search ends with the owning image: if it cannot be opened, no other is tried.
    if (m == nullptr) return 0;
    return m->resolve(addr - lib.bias, f, ctx);
  }
  return 0;
}

Cache& global_cache() {
  // Made once and kept for the rest of the process: nothing may tear it down under a late
  // backtrace.
  static Cache* CACHE = nullptr;
  // This plain null check is sound only under the global backtrace lock.
  if (CACHE == nullptr) CACHE = &Box<Cache>::make(native_libraries()).leak();
  return *CACHE;
}

}  // namespace vrel::backtrace::backtrace_internal
