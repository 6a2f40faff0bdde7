// `ToSocketAddrs`: the values that name socket addresses, and `to_socket_addrs`, which gives
// the addresses one names, in order. Every operation that connects, binds or sends to an
// address takes any of them.
//
//   for (const vrel::net::SocketAddr& a : VREL_TRY(vrel::net::to_socket_addrs("localhost:80"))) use(a);
//   auto s = vrel::net::TcpStream::connect(std::pair<vrel::Str, vrel::u16>("::1", 8080));
//
// Inputs and what they give:
//   SocketAddr, SocketAddrV4, SocketAddrV6              that address
//   std::pair<IpAddr | Ipv4Addr | Ipv6Addr, u16>        that address and port (V6: flow and scope 0)
//   Slice<SocketAddr>, Vec<SocketAddr>                  a copy of the elements
//   std::pair<text, u16>   the text as an IPv4 address, else as an IPv6 address, else a lookup
//                          of the text as a host name with that port
//   text                   the text as a socket address, else "host:port" split at the last
//                          ":" (port: a 16-bit decimal number) and the host looked up
// where text is `Str`, `String`, a string literal or a `const char*`. A lookup blocks in the
// platform's resolver; its failures are the `io::Error`s of `LookupHost` ("invalid socket
// address" when the text has no ":", "invalid port value", "failed to lookup address
// information: ..."). Conversions of addresses never allocate; a lookup or a slice collects
// into one `Vec`.
//
// A type of one's own converts by specializing `ToSocketAddrs<T>` with
// `static io::Result<SocketAddrs> to_socket_addrs(const T&)`.
//
// The operations over several addresses (`each_addr`) try them in order and give the first
// success, else the last address's error, or InvalidInput "could not resolve to any addresses"
// when the conversion named none.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"
#include "vrel/system/sys/unix/net.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace vrel::net {

// The addresses of one conversion: one held in place, or many in a `Vec`.
class SocketAddrs {
 public:
  explicit SocketAddrs(SocketAddr one) noexcept : one_(one), single_(true) {}
  explicit SocketAddrs(Vec<SocketAddr>&& many) noexcept
      : many_(std::move(many)), one_(SocketAddrV4(Ipv4Addr(), 0)), single_(false) {}

  const SocketAddr* begin() const noexcept { return single_ ? &one_ : many_.as_ptr(); }
  const SocketAddr* end() const noexcept { return begin() + len(); }
  usize len() const noexcept { return single_ ? 1 : many_.len(); }
  bool is_empty() const noexcept { return len() == 0; }
  Slice<SocketAddr> as_slice() const noexcept { return Slice<SocketAddr>(begin(), len()); }

 private:
  Vec<SocketAddr> many_;
  SocketAddr one_;
  bool single_;
};

}  // namespace vrel::net

namespace vrel {
// The list of the addresses: [127.0.0.1:80, [::1]:80]
template <>
struct fmt::Debug<net::SocketAddrs> {
  VREL_API static fmt::Result fmt(const net::SocketAddrs& a, fmt::Formatter& f);
};
}  // namespace vrel

namespace vrel::net {

// The result list of one host-name lookup, walked with `next()`.
using LookupHost = sys::unix::net::LookupHost;

template <class T>
struct ToSocketAddrs;

template <class T>
io::Result<SocketAddrs> to_socket_addrs(const T& v) {
  return ToSocketAddrs<std::remove_cvref_t<T>>::to_socket_addrs(v);
}

}  // namespace vrel::net

namespace vrel::net_internal {
VREL_API io::Result<net::SocketAddrs> resolve_text(Str host_port);
VREL_API io::Result<net::SocketAddrs> resolve_host(Str host, u16 port);
VREL_COLD VREL_API io::Error no_addresses();

// Runs `f` on each address of `addr` in order: the first success, else the last error, or
// `no_addresses()` when there were none. A failed conversion is returned as it is.
template <class A, class F>
auto each_addr(const A& addr, F&& f) -> std::invoke_result_t<F&, const net::SocketAddr&> {
  io::Result<net::SocketAddrs> addrs = net::to_socket_addrs(addr);
  if (VREL_UNLIKELY(addrs.is_err())) return Err(std::move(addrs).unwrap_err_unchecked());
  const net::SocketAddrs& list = addrs.unwrap_unchecked();
  if (VREL_UNLIKELY(list.is_empty())) return Err(no_addresses());
  for (const net::SocketAddr* a = list.begin();; ++a) {
    auto r = f(*a);
    if (VREL_LIKELY(r.is_ok()) || a + 1 == list.end()) return r;
  }
}
}  // namespace vrel::net_internal

namespace vrel::net {

template <>
struct ToSocketAddrs<SocketAddr> {
  static io::Result<SocketAddrs> to_socket_addrs(const SocketAddr& a) { return Ok(SocketAddrs(a)); }
};
template <>
struct ToSocketAddrs<SocketAddrV4> {
  static io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV4& a) { return Ok(SocketAddrs(SocketAddr(a))); }
};
template <>
struct ToSocketAddrs<SocketAddrV6> {
  static io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV6& a) { return Ok(SocketAddrs(SocketAddr(a))); }
};
template <class Ip>
  requires(std::is_same_v<Ip, IpAddr> || std::is_same_v<Ip, Ipv4Addr> || std::is_same_v<Ip, Ipv6Addr>)
struct ToSocketAddrs<std::pair<Ip, u16>> {
  static io::Result<SocketAddrs> to_socket_addrs(const std::pair<Ip, u16>& p) {
    return Ok(SocketAddrs(SocketAddr(IpAddr(p.first), p.second)));
  }
};
template <>
struct ToSocketAddrs<Slice<SocketAddr>> {
  static io::Result<SocketAddrs> to_socket_addrs(Slice<SocketAddr> s) {
    return Ok(SocketAddrs(Vec<SocketAddr>::from_slice(s)));
  }
};
template <>
struct ToSocketAddrs<Vec<SocketAddr>> {
  static io::Result<SocketAddrs> to_socket_addrs(const Vec<SocketAddr>& v) {
    return Ok(SocketAddrs(Vec<SocketAddr>::from_slice(v.as_slice())));
  }
};

template <>
struct ToSocketAddrs<Str> {
  static io::Result<SocketAddrs> to_socket_addrs(Str s) {
    // Socket addresses in text never reach the resolver.
    auto a = s.parse<SocketAddr>();
    if (a.is_ok()) return Ok(SocketAddrs(a.unwrap_unchecked()));
    return net_internal::resolve_text(s);
  }
};
template <>
struct ToSocketAddrs<String> {
  static io::Result<SocketAddrs> to_socket_addrs(const String& s) {
    return ToSocketAddrs<Str>::to_socket_addrs(s.as_str());
  }
};
template <usize N>
struct ToSocketAddrs<char[N]> {
  static io::Result<SocketAddrs> to_socket_addrs(const char (&s)[N]) {
    return ToSocketAddrs<Str>::to_socket_addrs(Str::from_raw_parts(s, std::strlen(s)));
  }
};
template <>
struct ToSocketAddrs<const char*> {
  static io::Result<SocketAddrs> to_socket_addrs(const char* s) {
    return ToSocketAddrs<Str>::to_socket_addrs(Str::from_raw_parts(s, std::strlen(s)));
  }
};

template <>
struct ToSocketAddrs<std::pair<Str, u16>> {
  static io::Result<SocketAddrs> to_socket_addrs(const std::pair<Str, u16>& p) {
    auto v4 = p.first.parse<Ipv4Addr>();
    if (v4.is_ok()) return Ok(SocketAddrs(SocketAddr(IpAddr(v4.unwrap_unchecked()), p.second)));
    auto v6 = p.first.parse<Ipv6Addr>();
    if (v6.is_ok()) return Ok(SocketAddrs(SocketAddr(IpAddr(v6.unwrap_unchecked()), p.second)));
    return net_internal::resolve_host(p.first, p.second);
  }
};
template <>
struct ToSocketAddrs<std::pair<String, u16>> {
  static io::Result<SocketAddrs> to_socket_addrs(const std::pair<String, u16>& p) {
    return ToSocketAddrs<std::pair<Str, u16>>::to_socket_addrs({p.first.as_str(), p.second});
  }
};
template <>
struct ToSocketAddrs<std::pair<const char*, u16>> {
  static io::Result<SocketAddrs> to_socket_addrs(const std::pair<const char*, u16>& p) {
    return ToSocketAddrs<std::pair<Str, u16>>::to_socket_addrs(
        {Str::from_raw_parts(p.first, std::strlen(p.first)), p.second});
  }
};

// The host-name lookup behind the text conversions: "host:port" split at the last ":".
inline io::Result<LookupHost> lookup_host(Str host_port) { return LookupHost::from_text(host_port); }

}  // namespace vrel::net
