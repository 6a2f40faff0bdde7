/*
 * Turns a path into a listening stream socket and hands out the connections that arrive on it.
 * Direct calls to `accept` and steps of `Incoming` both end in `unix_accept`; the steps get there
 * through `accept_one`, which drops the peer's address. The one socket a listener owns is the only
 * state, and `Incoming` merely points at it.
 */
#include "vrel/system/net/unix/listener.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/net/internal/unix_socket.h"

namespace vrel::net::unix {

using sys::unix::net::Family;
using sys::unix::net::Kind;
using sys::unix::net::Socket;

namespace {
// The same backlog as the TCP listeners.
constexpr i32 BACKLOG = 128;
}  // namespace

io::Result<UnixListener> UnixListener::bind(const UnixPath& path) {
  // The address is built first, so a path that is refused returns before a socket exists.
  const SocketAddr addr = VREL_TRY(net_internal::unix_record(path));
  Socket s = VREL_TRY(Socket::new_raw(Family::Unix, Kind::Stream));
  VREL_TRY(s.bind(addr.raw(), addr.raw_len()));
  VREL_TRY(s.listen(BACKLOG));
  return Ok(UnixListener(std::move(s)));
}

io::Result<std::pair<UnixStream, SocketAddr>> UnixListener::accept() const {
  auto [s, addr] = VREL_TRY(net_internal::unix_accept(inner_));
  return Ok(std::pair<UnixStream, SocketAddr>(UnixStream::from_inner(std::move(s)), addr));
}

io::Result<SocketAddr> UnixListener::local_addr() const { return net_internal::unix_local_addr(inner_); }

io::Result<UnixListener> UnixListener::try_clone() const { return Ok(UnixListener(VREL_TRY(inner_.duplicate()))); }

io::Result<UnixStream> Incoming::Iter::accept_one(const UnixListener* l) {
  auto r = l->accept();
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  // The unchecked unwrap relies on the `is_err` return above.
  return Ok(std::move(std::move(r).unwrap_unchecked().first));
}

// A failed accept comes out as Some(Err), not None, so the caller must decide when to stop.
Option<io::Result<UnixStream>> Incoming::next() const {
  return Option<io::Result<UnixStream>>(Iter::accept_one(listener_));
}

}  // namespace vrel::net::unix

namespace vrel {
fmt::Result fmt::Debug<net::unix::UnixListener>::fmt(const net::unix::UnixListener& l, fmt::Formatter& f) {
  return net_internal::unix_socket_debug(f, "UnixListener", l);
}
fmt::Result fmt::Debug<net::unix::Incoming>::fmt(const net::unix::Incoming& i, fmt::Formatter& f) {
  return f.debug_struct("Incoming").field("listener", i.listener()).finish();
}
}  // namespace vrel
