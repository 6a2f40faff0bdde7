#include "vrel/system/net/ip_addr.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/system/net/internal/render.h"

namespace vrel::net {

bool Ipv4Addr::is_global() const noexcept {
  const u32 b = to_bits();
  // 192.0.0.0/24 is IETF protocol assignments, of which only 192.0.0.9 and 192.0.0.10 are
  // reachable.
  if ((b >> 8) == 0xc00000) return (b & 0xff) == 9 || (b & 0xff) == 10;
  return !((b >> 24) == 0            // "this network", 0.0.0.0/8
           || is_private() || is_shared() || is_loopback() || is_link_local() || is_documentation() ||
           is_benchmarking() || (b >> 28) == 0xf);  // 240.0.0.0/4 and the broadcast address
}

namespace {
// The entries of the IANA IPv6 Special-Purpose Address Registry, with whether each block is
// globally reachable (blocks marked "N/A" there count as reachable). The most specific entry
// that covers an address decides.
struct Block {
  u64 hi, lo;  // the prefix, most significant half first
  u8 len;
  bool global;
};
constexpr Block IPV6_SPECIAL[] = {
    {0, 0, 128, false},                                      // ::/128 unspecified
    {0, 1, 128, false},                                      // ::1/128 loopback
    {0, 0x0000'ffff'0000'0000, 96, false},                   // ::ffff:0:0/96 IPv4-mapped
    {0x0064'ff9b'0000'0000, 0, 96, true},                    // 64:ff9b::/96 IPv4/IPv6 translation
    {0x0064'ff9b'0001'0000, 0, 48, false},                   // 64:ff9b:1::/48 local-use translation
    {0x0100'0000'0000'0000, 0, 64, false},                   // 100::/64 discard-only
    {0x2001'0000'0000'0000, 0, 23, false},                   // 2001::/23 IETF protocol assignments
    {0x2001'0001'0000'0000, 1, 128, true},                   // 2001:1::1/128 PCP anycast
    {0x2001'0001'0000'0000, 2, 128, true},                   // 2001:1::2/128 TURN anycast
    {0x2001'0001'0000'0000, 3, 128, true},                   // 2001:1::3/128 DNS-SD SRP anycast
    {0x2001'0002'0000'0000, 0, 48, false},                   // 2001:2::/48 benchmarking
    {0x2001'0003'0000'0000, 0, 32, true},                    // 2001:3::/32 AMT
    {0x2001'0004'0112'0000, 0, 48, true},                    // 2001:4:112::/48 AS112-v6
    {0x2001'0010'0000'0000, 0, 28, false},                   // 2001:10::/28 deprecated ORCHID
    {0x2001'0020'0000'0000, 0, 28, true},                    // 2001:20::/28 ORCHIDv2
    {0x2001'0030'0000'0000, 0, 28, true},                    // 2001:30::/28 drone remote ID
    {0x2001'0db8'0000'0000, 0, 32, false},                   // 2001:db8::/32 documentation
    {0x2620'004f'8000'0000, 0, 48, true},                    // 2620:4f:8000::/48 direct AS112
    {0x3fff'0000'0000'0000, 0, 20, false},                   // 3fff::/20 documentation
    {0x5f00'0000'0000'0000, 0, 16, false},                   // 5f00::/16 segment routing SIDs
    {0xfc00'0000'0000'0000, 0, 7, false},                    // fc00::/7 unique local
    {0xfe80'0000'0000'0000, 0, 10, false},                   // fe80::/10 link-local unicast
};

constexpr bool covers(const Block& b, u128 bits) noexcept {
  const u128 prefix = (u128{b.hi} << 64) | b.lo;
  if (b.len == 0) return true;
  const u128 mask = ~u128{0} << (128 - b.len);
  return (bits & mask) == prefix;
}
}  // namespace

bool Ipv6Addr::is_global() const noexcept {
  if (is_multicast()) {
    const Option<Ipv6MulticastScope> scope = multicast_scope();
    return scope.is_some() && *scope == Ipv6MulticastScope::Global;
  }
  const u128 bits = to_bits();
  int best_len = -1;
  bool global = true;
  for (const Block& b : IPV6_SPECIAL) {
    if (b.len > best_len && covers(b, bits)) {
      best_len = b.len;
      global = b.global;
    }
  }
  return global;
}

Option<Ipv6MulticastScope> Ipv6Addr::multicast_scope() const noexcept {
  if (!is_multicast()) return None;
  switch (octets_[1] & 0x0f) {
    case 0x1: return Some(Ipv6MulticastScope::InterfaceLocal);
    case 0x2: return Some(Ipv6MulticastScope::LinkLocal);
    case 0x3: return Some(Ipv6MulticastScope::RealmLocal);
    case 0x4: return Some(Ipv6MulticastScope::AdminLocal);
    case 0x5: return Some(Ipv6MulticastScope::SiteLocal);
    case 0x8: return Some(Ipv6MulticastScope::OrganizationLocal);
    case 0xe: return Some(Ipv6MulticastScope::Global);
    default: return None;
  }
}

}  // namespace vrel::net

namespace vrel {

fmt::Result fmt::Display<net::Ipv4Addr>::fmt(const net::Ipv4Addr& a, fmt::Formatter& f) {
  char buf[net_internal::IPV4_BUF];
  const usize n = net_internal::write_ipv4(buf, a);
  return f.pad(Str::from_raw_parts(buf, n));
}

fmt::Result fmt::Display<net::Ipv6Addr>::fmt(const net::Ipv6Addr& a, fmt::Formatter& f) {
  char buf[net_internal::IPV6_BUF];
  const usize n = net_internal::write_ipv6(buf, a);
  return f.pad(Str::from_raw_parts(buf, n));
}

fmt::Result fmt::Display<net::IpAddr>::fmt(const net::IpAddr& a, fmt::Formatter& f) {
  if (a.is_ipv4()) return fmt::Display<net::Ipv4Addr>::fmt(a.v4_unchecked(), f);
  return fmt::Display<net::Ipv6Addr>::fmt(a.v6_unchecked(), f);
}

fmt::Result fmt::Debug<net::Ipv6MulticastScope>::fmt(const net::Ipv6MulticastScope& s, fmt::Formatter& f) {
  switch (s) {
    case net::Ipv6MulticastScope::InterfaceLocal: return f.write_str("InterfaceLocal");
    case net::Ipv6MulticastScope::LinkLocal: return f.write_str("LinkLocal");
    case net::Ipv6MulticastScope::RealmLocal: return f.write_str("RealmLocal");
    case net::Ipv6MulticastScope::AdminLocal: return f.write_str("AdminLocal");
    case net::Ipv6MulticastScope::SiteLocal: return f.write_str("SiteLocal");
    case net::Ipv6MulticastScope::OrganizationLocal: return f.write_str("OrganizationLocal");
    case net::Ipv6MulticastScope::Global: return f.write_str("Global");
  }
  __builtin_unreachable();
}

}  // namespace vrel
