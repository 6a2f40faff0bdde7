/*
 * Creates local-domain datagram sockets and translates paths into address records for the raw
 * socket calls. Each method that takes a path builds its record first and passes on that record's
 * bytes and length. Results that carry an address come back through shared helpers, which are
 * handed the inner socket.
 */
#include "vrel/system/net/unix/datagram.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/net/internal/unix_socket.h"

namespace vrel::net::unix {

using sys::unix::net::Family;
using sys::unix::net::Kind;
using sys::unix::net::Socket;

io::Result<UnixDatagram> UnixDatagram::bind(const UnixPath& path) {
  // Converting the path before opening the socket means a refused path returns without a
  // descriptor ever being created.
  const SocketAddr addr = VREL_TRY(net_internal::unix_record(path));
  Socket s = VREL_TRY(Socket::new_raw(Family::Unix, Kind::Datagram));
  VREL_TRY(s.bind(addr.raw(), addr.raw_len()));
  return Ok(UnixDatagram(std::move(s)));
}

io::Result<UnixDatagram> UnixDatagram::unbound() {
  return Ok(UnixDatagram(VREL_TRY(Socket::new_raw(Family::Unix, Kind::Datagram))));
}

io::Result<std::pair<UnixDatagram, UnixDatagram>> UnixDatagram::pair() {
  // Both ends are moved into their wrappers, so each descriptor has exactly one owner.
  auto [a, b] = VREL_TRY(Socket::new_pair(Family::Unix, Kind::Datagram));
  return Ok(std::pair<UnixDatagram, UnixDatagram>(UnixDatagram(std::move(a)), UnixDatagram(std::move(b))));
}

io::Result<Unit> UnixDatagram::connect(const UnixPath& path) const {
  const SocketAddr addr = VREL_TRY(net_internal::unix_record(path));
  return inner_.connect(addr.raw(), addr.raw_len());
}

io::Result<usize> UnixDatagram::send_to(Slice<u8> buf, const UnixPath& path) const {
  // The record is rebuilt on every call; `connect` followed by `send` converts the path just once.
  const SocketAddr addr = VREL_TRY(net_internal::unix_record(path));
  return inner_.send_to(buf, addr.raw(), addr.raw_len());
}

io::Result<std::pair<usize, SocketAddr>> UnixDatagram::recv_from(SliceMut<u8> buf) const {
  // Receiving and peeking share one helper; the last argument is false here and true for a peek,
  // which leaves the datagram queued.
  return net_internal::unix_recv_from(inner_, buf, false);
}
io::Result<std::pair<usize, SocketAddr>> UnixDatagram::peek_from(SliceMut<u8> buf) const {
  return net_internal::unix_recv_from(inner_, buf, true);
}

io::Result<SocketAddr> UnixDatagram::local_addr() const { return net_internal::unix_local_addr(inner_); }
io::Result<SocketAddr> UnixDatagram::peer_addr() const { return net_internal::unix_peer_addr(inner_); }
// The duplicate gets a wrapper of its own, so releasing one object leaves the other's descriptor
// open.
io::Result<UnixDatagram> UnixDatagram::try_clone() const { return Ok(UnixDatagram(VREL_TRY(inner_.duplicate()))); }

}  // namespace vrel::net::unix

namespace vrel {
fmt::Result fmt::Debug<net::unix::UnixDatagram>::fmt(const net::unix::UnixDatagram& s, fmt::Formatter& f) {
  return net_internal::unix_socket_debug(f, "UnixDatagram", s);
}
}  // namespace vrel
