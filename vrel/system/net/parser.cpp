/*
 * Turns text into IP and socket addresses through the stateful Parser. Each function passes
 * parse_all a reader lambda; parse_all runs it once over the text and turns the outcome into a
 * Result. The two family-neutral functions try the IPv4 form first and then the IPv6 form on the
 * same Parser.
 */
#include "vrel/system/net/internal/parser.h"

#include "vrel/core/result.h"
#include "vrel/system/net/addr_parse_error.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"

namespace vrel::net_internal {

namespace {
// The whole text must be one `T`.
template <class T, class F>
VREL_INLINE Result<T, net::AddrParseError> parse_all(Str s, F&& read) noexcept {
  Parser p(s);
  Option<T> v = read(p);
  if (VREL_LIKELY(v.is_some() && p.at_end())) return Ok(*v);
  return Err(net::AddrParseError());
}
}  // namespace

Result<net::Ipv4Addr, net::AddrParseError> parse_ipv4_addr(Str s) noexcept {
  return parse_all<net::Ipv4Addr>(s, [](Parser& p) { return p.read_ipv4_addr(); });
}

Result<net::Ipv6Addr, net::AddrParseError> parse_ipv6_addr(Str s) noexcept {
  return parse_all<net::Ipv6Addr>(s, [](Parser& p) { return p.read_ipv6_addr(); });
}

Result<net::IpAddr, net::AddrParseError> parse_ip_addr(Str s) noexcept {
  return parse_all<net::IpAddr>(s, [](Parser& p) -> Option<net::IpAddr> {
    // The IPv6 attempt continues on the same p, so it depends on a failed IPv4 read leaving the
    // position at the start.
    if (Option<net::Ipv4Addr> a = p.read_ipv4_addr()) return Some(net::IpAddr(*a));
    if (Option<net::Ipv6Addr> a = p.read_ipv6_addr()) return Some(net::IpAddr(*a));
    return None;
  });
}

Result<net::SocketAddrV4, net::AddrParseError> parse_socket_addr_v4(Str s) noexcept {
  return parse_all<net::SocketAddrV4>(s, [](Parser& p) { return p.read_socket_addr_v4(); });
}

Result<net::SocketAddrV6, net::AddrParseError> parse_socket_addr_v6(Str s) noexcept {
  return parse_all<net::SocketAddrV6>(s, [](Parser& p) { return p.read_socket_addr_v6(); });
}

Result<net::SocketAddr, net::AddrParseError> parse_socket_addr(Str s) noexcept {
  return parse_all<net::SocketAddr>(s, [](Parser& p) -> Option<net::SocketAddr> {
    // As in parse_ip_addr, the second read needs p unmoved by a failed first one.
    if (Option<net::SocketAddrV4> a = p.read_socket_addr_v4()) return Some(net::SocketAddr(*a));
    if (Option<net::SocketAddrV6> a = p.read_socket_addr_v6()) return Some(net::SocketAddr(*a));
    return None;
  });
}

}  // namespace vrel::net_internal
