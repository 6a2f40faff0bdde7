// The socket calls of the local-domain types that carry an address record: reading the local
// and peer address, accepting, receiving with the sender, and the record of a path.
//
//   net::unix::SocketAddr a = VREL_TRY(net_internal::unix_local_addr(socket));
//
// Address buffers are this host's sockaddr_un; lengths the platform returns are cut to it.
#pragma once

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

}  // namespace vrel::net_internal
