// Socket addresses: `SocketAddrV4` (an IPv4 address and a port), `SocketAddrV6` (an IPv6
// address, a port, flow information and a scope identifier) and the family-tagged `SocketAddr`.
//
//   vrel::net::SocketAddr a(vrel::net::Ipv4Addr::LOCALHOST, 8080);        // 127.0.0.1:8080
//   auto b = vrel::Str("[fe80::1%2]:443").parse<vrel::net::SocketAddrV6>();  // scope 2, port 443
//
// Each is the platform's own socket address record (sockaddr_in, sockaddr_in6), port and
// address in network byte order, so the socket calls take it by pointer and length (`raw`,
// `raw_len`: 16 or 28) without conversion. Flow information and scope identifier are stored as
// given. `SocketAddr` is a 32-bit tag (0 = V4, 1 = V6) and the record.
//
// Equality: port and address (V6: also flow information and scope). Order: the address, then
// the port; flow information and scope take no part, so two V6 addresses that differ only in
// them are unequal yet equivalent in order (hence the weak ordering). Every V4 `SocketAddr`
// orders before every V6 one.
//
// Text: `Str::parse` reads "a.b.c.d:port" and "[v6%scope]:port" (syntax in
// "vrel/system/net/addr_parse_error.h"); `Display` writes the same forms (no "%scope" when the
// scope is 0); width, precision, fill and alignment apply to the whole text. `Debug` is the
// same text. Nothing here allocates, blocks or panics.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/net/addr_parse_error.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/sys/unix/compat/sockaddr.h"

#include <bit>
#include <compare>

namespace vrel::net_internal {
// Host order to network order and back.
constexpr u16 swap16(u16 v) noexcept {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
  return v;
}
}  // namespace vrel::net_internal

namespace vrel::net {

class SocketAddrV4 {
 public:
  constexpr SocketAddrV4(Ipv4Addr ip, u16 port) noexcept
      : head_(sys::unix::compat::SOCKADDR_HEAD_INET), port_be_(net_internal::swap16(port)), ip_(ip), zero_{} {}

  constexpr const Ipv4Addr& ip() const noexcept { return ip_; }
  constexpr void set_ip(Ipv4Addr ip) noexcept { ip_ = ip; }
  constexpr u16 port() const noexcept { return net_internal::swap16(port_be_); }
  constexpr void set_port(u16 port) noexcept { port_be_ = net_internal::swap16(port); }

  // The platform record (16 bytes), and one copied from a platform record.
  const void* raw() const noexcept { return this; }
  static SocketAddrV4 from_raw(const void* record) noexcept {
    SocketAddrV4 a(Ipv4Addr(), 0);
    __builtin_memcpy(static_cast<void*>(&a), record, sizeof a);
    return a;
  }

  constexpr bool operator==(const SocketAddrV4& o) const noexcept { return port_be_ == o.port_be_ && ip_ == o.ip_; }
  constexpr std::strong_ordering operator<=>(const SocketAddrV4& o) const noexcept {
    if (auto c = ip_ <=> o.ip_; c != 0) return c;
    return port() <=> o.port();
  }

 private:
  // sockaddr_in: family, port (big-endian), address, eight zero bytes.
  [[maybe_unused]] u16 head_;
  u16 port_be_;
  Ipv4Addr ip_;
  [[maybe_unused]] u8 zero_[8];
};

class SocketAddrV6 {
 public:
  constexpr SocketAddrV6(Ipv6Addr ip, u16 port, u32 flowinfo, u32 scope_id) noexcept
      : head_(sys::unix::compat::SOCKADDR_HEAD_INET6),
        port_be_(net_internal::swap16(port)),
        flowinfo_(flowinfo),
        ip_(ip),
        scope_id_(scope_id) {}

  constexpr const Ipv6Addr& ip() const noexcept { return ip_; }
  constexpr void set_ip(Ipv6Addr ip) noexcept { ip_ = ip; }
  constexpr u16 port() const noexcept { return net_internal::swap16(port_be_); }
  constexpr void set_port(u16 port) noexcept { port_be_ = net_internal::swap16(port); }
  constexpr u32 flowinfo() const noexcept { return flowinfo_; }
  constexpr void set_flowinfo(u32 v) noexcept { flowinfo_ = v; }
  constexpr u32 scope_id() const noexcept { return scope_id_; }
  constexpr void set_scope_id(u32 v) noexcept { scope_id_ = v; }

  // The platform record (28 bytes), and one copied from a platform record.
  const void* raw() const noexcept { return this; }
  static SocketAddrV6 from_raw(const void* record) noexcept {
    SocketAddrV6 a(Ipv6Addr(), 0, 0, 0);
    __builtin_memcpy(static_cast<void*>(&a), record, sizeof a);
    return a;
  }

  constexpr bool operator==(const SocketAddrV6& o) const noexcept {
    return port_be_ == o.port_be_ && ip_ == o.ip_ && flowinfo_ == o.flowinfo_ && scope_id_ == o.scope_id_;
  }
  constexpr std::weak_ordering operator<=>(const SocketAddrV6& o) const noexcept {
    if (auto c = ip_ <=> o.ip_; c != 0) return c;
    return port() <=> o.port();
  }

 private:
  // sockaddr_in6: family, port (big-endian), flow information, address, scope identifier.
  [[maybe_unused]] u16 head_;
  u16 port_be_;
  u32 flowinfo_;
  Ipv6Addr ip_;
  u32 scope_id_;
};

class SocketAddr {
 public:
  constexpr SocketAddr(SocketAddrV4 a) noexcept : tag_(V4), v4_(a) {}
  constexpr SocketAddr(SocketAddrV6 a) noexcept : tag_(V6), v6_(a) {}
  // V4 for an IPv4 address; V6 with flow information and scope 0 for an IPv6 one.
  constexpr SocketAddr(IpAddr ip, u16 port) noexcept : tag_(V4), v4_(Ipv4Addr(), 0) {
    if (ip.is_ipv4()) {
      v4_ = SocketAddrV4(ip.v4_unchecked(), port);
    } else {
      tag_ = V6;
      v6_ = SocketAddrV6(ip.v6_unchecked(), port, 0, 0);
    }
  }

  constexpr bool is_ipv4() const noexcept { return tag_ == V4; }
  constexpr bool is_ipv6() const noexcept { return tag_ == V6; }
  constexpr Option<SocketAddrV4> v4() const noexcept {
    if (tag_ == V4) return Some(v4_);
    return None;
  }
  constexpr Option<SocketAddrV6> v6() const noexcept {
    if (tag_ == V6) return Some(v6_);
    return None;
  }
  // The record of the variant the caller has tested for (not checked).
  constexpr const SocketAddrV4& v4_unchecked() const noexcept { return v4_; }
  constexpr const SocketAddrV6& v6_unchecked() const noexcept { return v6_; }

  constexpr IpAddr ip() const noexcept { return is_ipv4() ? IpAddr(v4_.ip()) : IpAddr(v6_.ip()); }
  // Keeps the variant when `ip` is of the same family; otherwise the address becomes
  // SocketAddr(ip, port()) (flow information and scope 0).
  constexpr void set_ip(IpAddr ip) noexcept {
    if (is_ipv4() && ip.is_ipv4()) {
      v4_.set_ip(ip.v4_unchecked());
    } else if (is_ipv6() && ip.is_ipv6()) {
      v6_.set_ip(ip.v6_unchecked());
    } else {
      *this = SocketAddr(ip, port());
    }
  }
  constexpr u16 port() const noexcept { return is_ipv4() ? v4_.port() : v6_.port(); }
  constexpr void set_port(u16 port) noexcept {
    if (is_ipv4())
      v4_.set_port(port);
    else
      v6_.set_port(port);
  }

  // The platform record and its length (16 for V4, 28 for V6).
  const void* raw() const noexcept { return is_ipv4() ? v4_.raw() : v6_.raw(); }
  u32 raw_len() const noexcept {
    return static_cast<u32>(is_ipv4() ? sys::unix::compat::SOCKADDR_IN_SIZE : sys::unix::compat::SOCKADDR_IN6_SIZE);
  }

  constexpr bool operator==(const SocketAddr& o) const noexcept {
    if (tag_ != o.tag_) return false;
    return is_ipv4() ? v4_ == o.v4_ : v6_ == o.v6_;
  }
  constexpr std::weak_ordering operator<=>(const SocketAddr& o) const noexcept {
    if (tag_ != o.tag_) return tag_ <=> o.tag_;
    if (is_ipv4()) return v4_ <=> o.v4_;
    return v6_ <=> o.v6_;
  }

 private:
  static constexpr u32 V4 = 0;
  static constexpr u32 V6 = 1;

  u32 tag_;
  union {
    SocketAddrV4 v4_;
    SocketAddrV6 v6_;
  };
};

static_assert(sizeof(SocketAddrV4) == sys::unix::compat::SOCKADDR_IN_SIZE &&
              alignof(SocketAddrV4) == sys::unix::compat::SOCKADDR_ALIGN);
static_assert(sizeof(SocketAddrV6) == sys::unix::compat::SOCKADDR_IN6_SIZE &&
              alignof(SocketAddrV6) == sys::unix::compat::SOCKADDR_ALIGN);
static_assert(sizeof(SocketAddr) == 32);

}  // namespace vrel::net

namespace vrel::net_internal {
VREL_API Result<net::SocketAddrV4, net::AddrParseError> parse_socket_addr_v4(Str s) noexcept;
VREL_API Result<net::SocketAddrV6, net::AddrParseError> parse_socket_addr_v6(Str s) noexcept;
VREL_API Result<net::SocketAddr, net::AddrParseError> parse_socket_addr(Str s) noexcept;
}  // namespace vrel::net_internal

namespace vrel {

template <>
struct FromStr<net::SocketAddrV4> {
  using Err = net::AddrParseError;
  static Result<net::SocketAddrV4, net::AddrParseError> from_str(Str s) noexcept {
    return net_internal::parse_socket_addr_v4(s);
  }
};
template <>
struct FromStr<net::SocketAddrV6> {
  using Err = net::AddrParseError;
  static Result<net::SocketAddrV6, net::AddrParseError> from_str(Str s) noexcept {
    return net_internal::parse_socket_addr_v6(s);
  }
};
template <>
struct FromStr<net::SocketAddr> {
  using Err = net::AddrParseError;
  static Result<net::SocketAddr, net::AddrParseError> from_str(Str s) noexcept {
    return net_internal::parse_socket_addr(s);
  }
};

template <>
struct fmt::Display<net::SocketAddrV4> {
  VREL_API static fmt::Result fmt(const net::SocketAddrV4& a, fmt::Formatter& f);
};
template <>
struct fmt::Display<net::SocketAddrV6> {
  VREL_API static fmt::Result fmt(const net::SocketAddrV6& a, fmt::Formatter& f);
};
template <>
struct fmt::Display<net::SocketAddr> {
  VREL_API static fmt::Result fmt(const net::SocketAddr& a, fmt::Formatter& f);
};
template <>
struct fmt::Debug<net::SocketAddrV4> {
  static fmt::Result fmt(const net::SocketAddrV4& a, fmt::Formatter& f) {
    return fmt::Display<net::SocketAddrV4>::fmt(a, f);
  }
};
template <>
struct fmt::Debug<net::SocketAddrV6> {
  static fmt::Result fmt(const net::SocketAddrV6& a, fmt::Formatter& f) {
    return fmt::Display<net::SocketAddrV6>::fmt(a, f);
  }
};
template <>
struct fmt::Debug<net::SocketAddr> {
  static fmt::Result fmt(const net::SocketAddr& a, fmt::Formatter& f) {
    return fmt::Display<net::SocketAddr>::fmt(a, f);
  }
};

}  // namespace vrel
