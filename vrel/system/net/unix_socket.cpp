/*
 * Wraps the raw socket calls that report an address: each function passes a fresh zeroed `Record`
 * to the call, then `SocketAddr::from_parts` turns the bytes and their length into an address or
 * an error.
 */
#include "vrel/system/net/internal/unix_socket.h"

namespace vrel::net_internal {

using net::unix::SocketAddr;
using sys::unix::net::Socket;

namespace {
// `len` starts as the room in `bytes`. Accepting and receiving pass its address and read the
// record's length back from it; the two address queries return that length instead.
struct Record {
  alignas(8) u8 bytes[SocketAddr::RECORD_SIZE] = {};
  u32 len = sizeof bytes;
};
}  // namespace

io::Result<SocketAddr> unix_local_addr(const Socket& s) {
  Record r;
  const u32 len = VREL_TRY(s.socket_addr_raw(r.bytes, r.len));
  return SocketAddr::from_parts(r.bytes, len);
}

io::Result<SocketAddr> unix_peer_addr(const Socket& s) {
  Record r;
  const u32 len = VREL_TRY(s.peer_addr_raw(r.bytes, r.len));
  return SocketAddr::from_parts(r.bytes, len);
}

io::Result<std::pair<Socket, SocketAddr>> unix_accept(const Socket& s) {
  Record r;
  Socket accepted = VREL_TRY(s.accept(r.bytes, &r.len));
  // (A failure here closes the accepted socket as `accepted` goes.)
  SocketAddr addr = VREL_TRY(SocketAddr::from_parts(r.bytes, r.len));
  return Ok(std::pair<Socket, SocketAddr>(std::move(accepted), addr));
}

io::Result<std::pair<usize, SocketAddr>> unix_recv_from(const Socket& s, SliceMut<u8> buf, bool peek) {
  Record r;
  const usize n = VREL_TRY(s.recv_from_raw(buf, r.bytes, &r.len, peek));
  return Ok(std::pair<usize, SocketAddr>(n, VREL_TRY(SocketAddr::from_parts(r.bytes, r.len))));
}

}  // namespace vrel::net_internal
