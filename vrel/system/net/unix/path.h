// How the local-domain sockets take and hand back file-system paths: as the library's `Path`,
// and the two conversions between it and the path bytes of a socket address record.
//
//   auto listener = vrel::net::unix::UnixListener::bind(vrel::Path("/tmp/app.sock"));
//   vrel::Option<vrel::Path> p = listener.unwrap().local_addr().unwrap().as_pathname();
//
// A `Path` is a view: it must outlive the call it is passed to, and one handed out by an
// address lives as long as that address. The path is used as the platform sees it: bytes, no
// encoding assumed, relative paths against the working directory. A NUL byte in a path is
// refused when the address is built.
#pragma once

#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/path/path.h"

namespace vrel::net::unix {

using UnixPath = path::Path;

}  // namespace vrel::net::unix

namespace vrel::net_internal {

// The bytes of `path`.
inline Slice<u8> path_bytes(const net::unix::UnixPath& path) noexcept { return path.as_os_str().as_bytes(); }
// The path whose `len` bytes start at `bytes`.
inline net::unix::UnixPath path_from_bytes(const u8* bytes, usize len) noexcept {
  return path::Path::from_bytes(Slice<u8>(bytes, len));
}

}  // namespace vrel::net_internal
