// `UnixDatagram`: a local-domain datagram socket, bound to a path, unbound, or one end of a
// pair.
//
//   auto s = VREL_TRY(vrel::net::unix::UnixDatagram::unbound());
//   VREL_TRY(s.send_to(msg, server_path));   auto [n, from] = VREL_TRY(s.recv_from(buf));
//
// Owns one socket descriptor, closed when it is released (a bound socket's file stays).
// Datagrams longer than the receiving buffer are cut to it. A datagram from an unbound
// socket has an unnamed sender ("(unnamed)"). Sockets made by `bind` and `unbound` fail sends
// to a vanished peer instead of raising SIGPIPE; the ends of a `pair` do not have that
// protection (as with the platform's socket pairs). Calls block as the
// socket does (forever, up to a time-out, or not at all when non-blocking). Paths: see
// "vrel/system/net/unix/addr.h". Nothing is locked.
//
// Debug: UnixDatagram { fd: .., local: .., peer: .. }, fields whose query fails left out.
#pragma once

#include "vrel/core/fmt/pair.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/internal/socket_common.h"
#include "vrel/system/net/shutdown.h"
#include "vrel/system/net/unix/addr.h"
#include "vrel/system/net/unix/path.h"
#include "vrel/system/sys/unix/net.h"

#include <utility>

namespace vrel::net::unix {

class VREL_API UnixDatagram : public net_internal::SocketState<UnixDatagram>,
                              public net_internal::SocketTimeouts<UnixDatagram> {
 public:
  using trivially_relocatable = void;

  static io::Result<UnixDatagram> bind(const UnixPath& path);
  static io::Result<UnixDatagram> unbound();
  static io::Result<std::pair<UnixDatagram, UnixDatagram>> pair();

  UnixDatagram(UnixDatagram&&) noexcept = default;
  UnixDatagram& operator=(UnixDatagram&&) noexcept = default;

  // Only that peer's datagrams arrive afterwards, and `send` goes to it.
  io::Result<Unit> connect(const UnixPath& path) const;
  io::Result<usize> send_to(Slice<u8> buf, const UnixPath& path) const;
  io::Result<std::pair<usize, SocketAddr>> recv_from(SliceMut<u8> buf) const;
  io::Result<std::pair<usize, SocketAddr>> peek_from(SliceMut<u8> buf) const;
  io::Result<usize> send(Slice<u8> buf) const { return inner_.write(buf); }
  io::Result<usize> recv(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }

  io::Result<SocketAddr> local_addr() const;
  io::Result<SocketAddr> peer_addr() const;
  io::Result<UnixDatagram> try_clone() const;
  io::Result<Unit> shutdown(Shutdown how) const { return inner_.shutdown(how); }

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static UnixDatagram from_inner(sys::unix::net::Socket s) noexcept { return UnixDatagram(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit UnixDatagram(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

}  // namespace vrel::net::unix

namespace vrel {
template <>
struct fmt::Debug<net::unix::UnixDatagram> {
  VREL_API static fmt::Result fmt(const net::unix::UnixDatagram& s, fmt::Formatter& f);
};
}  // namespace vrel
