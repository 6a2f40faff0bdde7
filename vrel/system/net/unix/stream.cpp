/*
 * Makes connected stream sockets, by path or as a pair, and answers questions about their two
 * ends. Each socket that is made or duplicated moves straight into a `UnixStream`, which owns it
 * from then on. Failures return early through VREL_TRY, so no half-made stream reaches the caller.
 */
#include "vrel/system/net/unix/stream.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/net/internal/unix_socket.h"

namespace vrel::net::unix {

using sys::unix::net::Family;
using sys::unix::net::Kind;
using sys::unix::net::Socket;

io::Result<UnixStream> UnixStream::connect(const UnixPath& path) {
  const SocketAddr addr = VREL_TRY(net_internal::unix_record(path));
  Socket s = VREL_TRY(Socket::new_raw(Family::Unix, Kind::Stream));
  VREL_TRY(s.connect(addr.raw(), addr.raw_len()));
  return Ok(UnixStream(std::move(s)));
}

io::Result<std::pair<UnixStream, UnixStream>> UnixStream::pair() {
  auto [a, b] = VREL_TRY(Socket::new_pair(Family::Unix, Kind::Stream));
  return Ok(std::pair<UnixStream, UnixStream>(UnixStream(std::move(a)), UnixStream(std::move(b))));
}

io::Result<SocketAddr> UnixStream::local_addr() const { return net_internal::unix_local_addr(inner_); }
io::Result<SocketAddr> UnixStream::peer_addr() const { return net_internal::unix_peer_addr(inner_); }

io::Result<UCred> UnixStream::peer_cred() const {
  // These starting values are for the query to overwrite; if it fails, its error is returned and
  // `c` is never seen.
  UCred c{1, 1, None};
  VREL_TRY(inner_.peer_cred(&c.uid, &c.gid, &c.pid));
  return Ok(c);
}

io::Result<UnixStream> UnixStream::try_clone() const { return Ok(UnixStream(VREL_TRY(inner_.duplicate()))); }

}  // namespace vrel::net::unix

namespace vrel {
fmt::Result fmt::Debug<net::unix::UnixStream>::fmt(const net::unix::UnixStream& s, fmt::Formatter& f) {
  return net_internal::unix_socket_debug(f, "UnixStream", s);
}
}  // namespace vrel
