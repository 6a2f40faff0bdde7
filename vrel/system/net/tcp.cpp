/*
 * Creates TCP streams and listeners from raw sockets, accepts connections and writes the debug
 * forms. A local Socket owns the descriptor during set-up, so when a VREL_TRY step returns early
 * the descriptor is released with it; only after the last step is it moved into the public type.
 * Iteration over connections goes through TcpListener::accept.
 */
#include "vrel/system/net/tcp.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::net {

using sys::unix::net::Kind;
using sys::unix::net::Socket;

namespace {
// The listen backlog of every TCP listener.
constexpr i32 BACKLOG = 128;
}  // namespace

io::Result<TcpStream> TcpStream::connect_addr(const SocketAddr& addr) {
  Socket s = VREL_TRY(Socket::new_for(addr, Kind::Stream));
  VREL_TRY(s.connect(addr));
  return Ok(TcpStream(std::move(s)));
}

io::Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, time::Duration timeout) {
  Socket s = VREL_TRY(Socket::new_for(addr, Kind::Stream));
  VREL_TRY(s.connect_timeout(addr, timeout));
  return Ok(TcpStream(std::move(s)));
}

io::Result<TcpStream> TcpStream::try_clone() const { return Ok(TcpStream(VREL_TRY(inner_.duplicate()))); }

io::Result<TcpListener> TcpListener::bind_addr(const SocketAddr& addr) {
  Socket s = VREL_TRY(Socket::new_for(addr, Kind::Stream));
  // Has to come before bind, because the option affects whether bind accepts an address still held
  // by old connections.
  VREL_TRY(s.set_reuseaddr());
  VREL_TRY(s.bind(addr));
  VREL_TRY(s.listen(BACKLOG));
  return Ok(TcpListener(std::move(s)));
}

io::Result<TcpListener> TcpListener::try_clone() const { return Ok(TcpListener(VREL_TRY(inner_.duplicate()))); }

io::Result<std::pair<TcpStream, SocketAddr>> TcpListener::accept() const {
  auto [s, addr] = VREL_TRY(inner_.accept_inet());
  // The accepted socket moves into the stream, which becomes its only owner; addr is the peer's
  // address.
  return Ok(std::pair<TcpStream, SocketAddr>(TcpStream::from_inner(std::move(s)), addr));
}

// Shared by the range-for iterator and next: drops the peer address and keeps the stream or the
// error. The is_err test is what makes both unchecked unwraps valid.
io::Result<TcpStream> Incoming::Iter::accept_one(const TcpListener* l) {
  auto r = l->accept();
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok(std::move(std::move(r).unwrap_unchecked().first));
}

Option<io::Result<TcpStream>> Incoming::next() const {
  // The result is wrapped in Some even when accept fails, so a caller looping until None never
  // stops, and must handle errors itself.
  return Option<io::Result<TcpStream>>(Iter::accept_one(listener_));
}

}  // namespace vrel::net

namespace vrel {

fmt::Result fmt::Debug<net::TcpStream>::fmt(const net::TcpStream& s, fmt::Formatter& f) {
  fmt::DebugStruct d = f.debug_struct("TcpStream");
  // The addresses are queried at the time of formatting, and a failed query omits its field rather
  // than failing the output.
  auto addr = s.local_addr();
  if (addr.is_ok()) d.field("addr", addr.unwrap_unchecked());
  auto peer = s.peer_addr();
  if (peer.is_ok()) d.field("peer", peer.unwrap_unchecked());
  const i32 fd = s.as_raw_fd();
  return d.field("fd", fd).finish();
}

fmt::Result fmt::Debug<net::TcpListener>::fmt(const net::TcpListener& l, fmt::Formatter& f) {
  fmt::DebugStruct d = f.debug_struct("TcpListener");
  auto addr = l.local_addr();
  if (addr.is_ok()) d.field("addr", addr.unwrap_unchecked());
  const i32 fd = l.as_raw_fd();
  return d.field("fd", fd).finish();
}

fmt::Result fmt::Debug<net::Incoming>::fmt(const net::Incoming& i, fmt::Formatter& f) {
  return f.debug_struct("Incoming").field("listener", i.listener()).finish();
}

}  // namespace vrel
