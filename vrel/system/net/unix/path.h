// How the local-domain sockets take and hand back file-system paths: `UnixPath`, a view of a
// NUL-terminated path, and the two conversions between it and the path bytes of a socket
// address record.
//
//   vrel::CString p = vrel::CString::new_(vrel::Str("/tmp/app.sock")).unwrap();
//   auto listener = vrel::net::unix::UnixListener::bind(p.as_c_str());
//
// A `UnixPath` borrows its bytes; it must outlive the call it is passed to. The path is used
// as the platform sees it: bytes, no encoding assumed, relative paths against the working
// directory.
#pragma once

#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"

namespace vrel::net::unix {

// (Paths are C-string views until the library's own path type is in; switching means changing
// this alias and the two functions below, nothing else.)
using UnixPath = CStr;

}  // namespace vrel::net::unix

namespace vrel::net_internal {

// The bytes of `path`, without its terminator.
inline Slice<u8> path_bytes(const net::unix::UnixPath& path) noexcept { return path.to_bytes(); }
// The path whose `len` bytes start at `bytes`; `bytes[len]` must be a NUL and none of the
// `len` bytes may be one.
inline net::unix::UnixPath path_from_bytes(const u8* bytes, usize len) noexcept {
  return CStr::from_bytes_with_nul_unchecked(Slice<u8>(bytes, len + 1));
}

}  // namespace vrel::net_internal
