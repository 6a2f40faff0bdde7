// `SocketAddr` of the local domain: the address of a Unix socket, a file-system path or
// unnamed (a socket that was never bound, or one named in the host's abstract namespace).
//
//   auto a = VREL_TRY(listener.local_addr());
//   if (vrel::Option<vrel::CStr> p = a.as_pathname()) use(*p);   // `{:?}`: "/tmp/s" (pathname)
//
// The value is the platform's own record (sockaddr_un: the family, then the path field) and
// its valid length. Addresses come from the sockets (`local_addr`, `peer_addr`, `accept`,
// `recv_from`) or from `from_parts` over a record the platform filled in; a record of another
// family is InvalidInput "file descriptor did not correspond to a Unix socket". Paths to bind,
// connect or send to must be shorter than 104 bytes (InvalidInput "path must be shorter than
// SUN_LEN") and hold no NUL (InvalidInput "paths may not contain interior null bytes").
// `Debug` writes "(unnamed)", or the path in its debug form followed by " (pathname)".
// Nothing here allocates, blocks or panics.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/unix/path.h"
#include "vrel/system/sys/unix/compat/sockaddr.h"

namespace vrel::net::unix {

// The longest path the library binds, connects or sends to, plus one: the path field of the
// platform record this library is written against (this host's is larger; buffers follow it).
inline constexpr usize SUN_PATH_LIMIT = 104;

class VREL_API SocketAddr {
 public:
  // An unnamed address (family only).
  SocketAddr() noexcept;
  // The address in a platform record of `len` bytes: a length of 0 reads as unnamed, one past
  // the record is cut to it.
  static io::Result<SocketAddr> from_parts(const void* record, u32 len) noexcept;
  // The record for `path` (see the header note for the two refusals).
  static io::Result<SocketAddr> from_path(Slice<u8> path) noexcept;

  // Unnamed: no path after the family, or the host's abstract namespace (a leading NUL).
  bool is_unnamed() const noexcept;
  Option<UnixPath> as_pathname() const noexcept;

  // The record and its valid length, for the socket calls.
  const void* raw() const noexcept { return record_; }
  u32 raw_len() const noexcept { return len_; }
  static constexpr usize RECORD_SIZE = sys::unix::compat::SOCKADDR_UN_SIZE;

 private:
  static constexpr usize PATH_OFFSET = sys::unix::compat::SOCKADDR_UN_PATH_OFFSET;
  // The path bytes (the valid part of the path field without its terminating NUL).
  usize path_len() const noexcept;

  alignas(2) u8 record_[RECORD_SIZE];
  // Always 0: a path that fills the whole field still ends in a NUL here.
  [[maybe_unused]] u8 terminator_;
  u32 len_;
};

}  // namespace vrel::net::unix

namespace vrel {
template <>
struct fmt::Debug<net::unix::SocketAddr> {
  VREL_API static fmt::Result fmt(const net::unix::SocketAddr& a, fmt::Formatter& f);
};
}  // namespace vrel
