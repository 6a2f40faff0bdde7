/*
 * Opens UDP sockets for one concrete address at a time; the header's `bind` template calls in here
 * once per candidate until one succeeds.
 */
#include "vrel/system/net/udp.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::net {

using sys::unix::net::Kind;
using sys::unix::net::Socket;

io::Result<UdpSocket> UdpSocket::bind_addr(const SocketAddr& addr) {
  // Each attempt makes its own socket from the address, so a failed bind leaves nothing for the
  // next candidate to reuse.
  Socket s = VREL_TRY(Socket::new_for(addr, Kind::Datagram));
  VREL_TRY(s.bind(addr));
  return Ok(UdpSocket(std::move(s)));
}

io::Result<UdpSocket> UdpSocket::try_clone() const { return Ok(UdpSocket(VREL_TRY(inner_.duplicate()))); }

}  // namespace vrel::net

namespace vrel {
fmt::Result fmt::Debug<net::UdpSocket>::fmt(const net::UdpSocket& s, fmt::Formatter& f) {
  fmt::DebugStruct d = f.debug_struct("UdpSocket");
  auto addr = s.local_addr();
  if (addr.is_ok()) d.field("addr", addr.unwrap_unchecked());
  const i32 fd = s.as_raw_fd();
  return d.field("fd", fd).finish();
}
}  // namespace vrel
