// The socket calls of the local-domain types that carry an address record: reading the local
// and peer address, accepting, receiving with the sender, and the record of a path.
//
//   net::unix::SocketAddr a = VREL_TRY(net_internal::unix_local_addr(socket));
//
// Address buffers are this host's sockaddr_un; lengths the platform returns are cut to it.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/unix/addr.h"
#include "vrel/system/net/unix/path.h"
#include "vrel/system/sys/unix/net.h"

#include <utility>

namespace vrel::net_internal {

io::Result<net::unix::SocketAddr> unix_local_addr(const sys::unix::net::Socket& s);
io::Result<net::unix::SocketAddr> unix_peer_addr(const sys::unix::net::Socket& s);
io::Result<std::pair<sys::unix::net::Socket, net::unix::SocketAddr>> unix_accept(const sys::unix::net::Socket& s);
io::Result<std::pair<usize, net::unix::SocketAddr>> unix_recv_from(const sys::unix::net::Socket& s, SliceMut<u8> buf,
                                                                   bool peek);
// The record of `path`, for bind, connect and send-to.
inline io::Result<net::unix::SocketAddr> unix_record(const net::unix::UnixPath& path) {
  return net::unix::SocketAddr::from_path(path_bytes(path));
}

// The Debug form the local-domain socket types share: the descriptor, then the local address
// and, for the kinds that have one, the peer address, each only when the platform reports it.
template <class S>
fmt::Result unix_socket_debug(fmt::Formatter& f, Str name, const S& s) {
  fmt::DebugStruct d = f.debug_struct(name);
  const i32 fd = s.as_raw_fd();
  d.field("fd", fd);
  auto local = s.local_addr();
  if (local.is_ok()) d.field("local", local.unwrap_unchecked());
  if constexpr (requires { s.peer_addr(); }) {
    auto peer = s.peer_addr();
    if (peer.is_ok()) d.field("peer", peer.unwrap_unchecked());
  }
  return d.finish();
}

}  // namespace vrel::net_internal
