// Paths as the resolver handles them: raw bytes from the loader and from debug information,
// read with the library's path grammar and handed to the platform as C strings.
//
//   Vec<u8> p = path::join(path::parent(image).unwrap(), Str("x.dSYM").as_bytes());
//   Option<sys::unix::Mmap> m = path::map_file(p.as_slice());
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/sys/unix/dir.h"
#include "vrel/system/sys/unix/mmap.h"

#include <utility>

namespace vrel::backtrace::backtrace_internal::path {

// The path without its last component ("/" for a file at the root); nothing for a bare name
// or the root itself.
Option<Slice<u8>> parent(Slice<u8> p) noexcept;

// `b` under `a` (`b` itself when it is absolute).
Vec<u8> join(Slice<u8> a, Slice<u8> b);

// The file mapped whole; nothing when the path holds a NUL or the file cannot be mapped.
Option<sys::unix::Mmap> map_file(Slice<u8> p) noexcept;

// Lists the entry names of directory `p` (see "vrel/system/sys/unix/dir.h"); false when it
// cannot be listed.
template <class F>
bool list_dir(Slice<u8> p, F&& f) {
  Result<CString, NulError> c = CString::new_(p);
  if (c.is_err()) return false;
  return sys::unix::list_dir(c.unwrap_unchecked().as_c_str(), std::forward<F>(f));
}

}  // namespace vrel::backtrace::backtrace_internal::path
