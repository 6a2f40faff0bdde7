// `UdpSocket`: a bound datagram socket, sending to and receiving from any peer, or one peer
// after `connect`.
//
//   auto sock = VREL_TRY(vrel::net::UdpSocket::bind("127.0.0.1:0"));
//   VREL_TRY(sock.send_to(msg, "127.0.0.1:9000"));   auto [n, from] = VREL_TRY(sock.recv_from(buf));
//
// Owns one socket descriptor, closed when it is released. Addresses are anything
// `ToSocketAddrs` takes ("vrel/system/net/to_socket_addrs.h"); over several, `bind`, `connect`
// and `send_to` try each in order and report the last failure. A datagram longer than the
// buffer it is received into is cut to the buffer (the rest is lost). Receiving blocks as the
// socket does (forever, up to the read time-out, or not at all when non-blocking); a text
// address with a host name blocks in the resolver. Sends never raise SIGPIPE. Nothing is
// locked; every failure is an `io::Error`.
//
// Debug: UdpSocket { addr: .., fd: .. } (the address left out when it cannot be read).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/internal/socket_common.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"
#include "vrel/system/net/to_socket_addrs.h"
#include "vrel/system/sys/unix/net.h"

#include <utility>

namespace vrel::net {

class VREL_API UdpSocket : public net_internal::SocketState<UdpSocket>,
                           public net_internal::SocketTimeouts<UdpSocket> {
 public:
  using trivially_relocatable = void;

  // A socket bound to the first address of `addr` that can be bound.
  template <class A>
  static io::Result<UdpSocket> bind(const A& addr) {
    return net_internal::each_addr(addr, [](const SocketAddr& a) { return bind_addr(a); });
  }
  static io::Result<UdpSocket> bind_addr(const SocketAddr& addr);

  UdpSocket(UdpSocket&&) noexcept = default;
  UdpSocket& operator=(UdpSocket&&) noexcept = default;

  // Sends to the first address of `addr` that takes the datagram; returns the bytes sent.
  template <class A>
  io::Result<usize> send_to(Slice<u8> buf, const A& addr) const {
    return net_internal::each_addr(addr, [&](const SocketAddr& a) { return inner_.send_to(buf, a); });
  }
  io::Result<std::pair<usize, SocketAddr>> recv_from(SliceMut<u8> buf) const { return inner_.recv_from(buf); }
  io::Result<std::pair<usize, SocketAddr>> peek_from(SliceMut<u8> buf) const { return inner_.peek_from(buf); }

  // Only datagrams from that peer arrive afterwards, and `send` goes to it.
  template <class A>
  io::Result<Unit> connect(const A& addr) const {
    return net_internal::each_addr(addr, [this](const SocketAddr& a) { return inner_.connect(a); });
  }
  io::Result<usize> send(Slice<u8> buf) const { return inner_.send(buf); }
  io::Result<usize> recv(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }

  io::Result<SocketAddr> peer_addr() const { return inner_.peer_addr(); }
  io::Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
  io::Result<UdpSocket> try_clone() const;


  io::Result<Unit> set_broadcast(bool on) const { return inner_.set_broadcast(on); }
  io::Result<bool> broadcast() const { return inner_.broadcast(); }
  io::Result<Unit> set_multicast_loop_v4(bool on) const { return inner_.set_multicast_loop_v4(on); }
  io::Result<bool> multicast_loop_v4() const { return inner_.multicast_loop_v4(); }
  io::Result<Unit> set_multicast_ttl_v4(u32 ttl) const { return inner_.set_multicast_ttl_v4(ttl); }
  io::Result<u32> multicast_ttl_v4() const { return inner_.multicast_ttl_v4(); }
  io::Result<Unit> set_multicast_loop_v6(bool on) const { return inner_.set_multicast_loop_v6(on); }
  io::Result<bool> multicast_loop_v6() const { return inner_.multicast_loop_v6(); }
  io::Result<Unit> join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
    return inner_.join_multicast_v4(group, interface);
  }
  io::Result<Unit> leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
    return inner_.leave_multicast_v4(group, interface);
  }
  io::Result<Unit> join_multicast_v6(const Ipv6Addr& group, u32 interface) const {
    return inner_.join_multicast_v6(group, interface);
  }
  io::Result<Unit> leave_multicast_v6(const Ipv6Addr& group, u32 interface) const {
    return inner_.leave_multicast_v6(group, interface);
  }
  io::Result<Unit> set_ttl(u32 ttl) const { return inner_.set_ttl(ttl); }
  io::Result<u32> ttl() const { return inner_.ttl(); }

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static UdpSocket from_inner(sys::unix::net::Socket s) noexcept { return UdpSocket(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit UdpSocket(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

}  // namespace vrel::net

namespace vrel {
template <>
struct fmt::Debug<net::UdpSocket> {
  VREL_API static fmt::Result fmt(const net::UdpSocket& s, fmt::Formatter& f);
};
}  // namespace vrel
