// `Mmap`: a whole file mapped read-only into memory, for readers of object files and debug
// information.
//
//   vrel::Option<vrel::sys::unix::Mmap> m = vrel::sys::unix::Mmap::map(path.as_c_str());
//   if (m) parse(m->bytes());   // unmapped when `m` goes out of scope
//
// The file is opened read-only and close-on-exec, its size taken with `fstat`, the whole of it
// mapped private and read-only, and the descriptor closed again: the mapping owns no
// descriptor. Only regular files are mapped: opening does not block (a FIFO or device at the
// path is refused instead of waited on), and an empty file has nothing to map. Any failure
// gives no mapping; no error is reported. The bytes stay valid until the `Mmap` is released
// (a file truncated by someone else meanwhile makes reads past its new end fault, as with any
// mapping). Move-only.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"

#include <utility>

namespace vrel::sys::unix {

class VREL_API Mmap {
 public:
  using trivially_relocatable = void;

  static Option<Mmap> map(const CStr& path) noexcept;

  Mmap(Mmap&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), len_(std::exchange(o.len_, 0)) {}
  Mmap& operator=(Mmap&& o) noexcept {
    if (this != &o) {
      release();
      ptr_ = std::exchange(o.ptr_, nullptr);
      len_ = std::exchange(o.len_, 0);
    }
    return *this;
  }
  Mmap(const Mmap&) = delete;
  Mmap& operator=(const Mmap&) = delete;
  ~Mmap() { release(); }

  Slice<u8> bytes() const noexcept { return Slice<u8>(static_cast<const u8*>(ptr_), len_); }

 private:
  Mmap(void* p, usize n) noexcept : ptr_(p), len_(n) {}
  void release() noexcept;

  void* ptr_;
  usize len_;
};

}  // namespace vrel::sys::unix
