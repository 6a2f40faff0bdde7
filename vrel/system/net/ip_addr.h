// IP addresses: `Ipv4Addr`, `Ipv6Addr` and the family-tagged `IpAddr`, with their text forms
// and the classification queries of the IANA special-purpose address registries.
//
//   vrel::net::Ipv4Addr a(192, 168, 0, 1);                                 a.is_private() == true
//   auto b = vrel::Str("2001:db8::1").parse<vrel::net::Ipv6Addr>();         // Ok(2001:db8::1)
//
// Each address is the platform's own record: `Ipv4Addr` the 4-byte IPv4 address (the octets in
// order, so the number is big-endian), `Ipv6Addr` the 16-byte IPv6 address (its eight segments
// are the big-endian byte pairs). `IpAddr` is a 32-bit tag (0 = V4, 1 = V6) and the address.
// Addresses compare as their octets, most significant first; every V4 `IpAddr` orders before
// every V6 one.
//
// Text: `Str::parse` reads the exact syntax of "vrel/system/net/addr_parse_error.h" (decimal
// dotted quads with leading zeros allowed; IPv6 groups of one to four hexadecimal digits, one
// "::", an embedded IPv4 address at the end) and fails with `AddrParseError`. `Display`
// writes the canonical form (IPv6 compressed by its longest run of zero segments, the first
// of equal runs; "::a.b.c.d" and "::ffff:a.b.c.d" for the IPv4-compatible and IPv4-mapped
// ranges); width, precision, fill and alignment apply to the whole address. `Debug` is the same
// text. Nothing here allocates, blocks or panics (but the checked indexing of `Array`).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/from_str.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/net/addr_parse_error.h"

#include <bit>
#include <compare>

namespace vrel::net {

// A fixed run of N values (the octets or segments of an address), by value.
template <class T, usize N>
struct Array {
  T items[N];

  static constexpr usize size() noexcept { return N; }
  constexpr const T& operator[](usize i) const {
    if (VREL_UNLIKELY(i >= N)) panicking::panic_bounds_check(i, N, Location{});
    return items[i];
  }
  constexpr T& operator[](usize i) {
    if (VREL_UNLIKELY(i >= N)) panicking::panic_bounds_check(i, N, Location{});
    return items[i];
  }
  constexpr const T* data() const noexcept { return items; }
  constexpr const T* begin() const noexcept { return items; }
  constexpr const T* end() const noexcept { return items + N; }
  constexpr Slice<T> as_slice() const noexcept { return Slice<T>(items, N); }

  constexpr bool operator==(const Array&) const = default;
  constexpr auto operator<=>(const Array&) const = default;
};

class Ipv6Addr;

// The scope field of an IPv6 multicast address (RFC 7346), in order of widening reach.
enum class Ipv6MulticastScope : u8 {
  InterfaceLocal,
  LinkLocal,
  RealmLocal,
  AdminLocal,
  SiteLocal,
  OrganizationLocal,
  Global,
};

class Ipv4Addr {
 public:
  // 0.0.0.0.
  constexpr Ipv4Addr() noexcept : be_(0) {}
  constexpr Ipv4Addr(u8 a, u8 b, u8 c, u8 d) noexcept
      : be_(to_be((u32{a} << 24) | (u32{b} << 16) | (u32{c} << 8) | u32{d})) {}
  // The address whose octets are `bits` most significant first (0x7f000001 is 127.0.0.1).
  static constexpr Ipv4Addr from_bits(u32 bits) noexcept { return Ipv4Addr(Be{to_be(bits)}); }
  static constexpr Ipv4Addr from_octets(const Array<u8, 4>& o) noexcept { return Ipv4Addr(o[0], o[1], o[2], o[3]); }

  static const Ipv4Addr LOCALHOST;    // 127.0.0.1
  static const Ipv4Addr UNSPECIFIED;  // 0.0.0.0
  static const Ipv4Addr BROADCAST;    // 255.255.255.255

  constexpr u32 to_bits() const noexcept { return to_be(be_); }
  constexpr Array<u8, 4> octets() const noexcept { return std::bit_cast<Array<u8, 4>>(be_); }

  // 0.0.0.0.
  constexpr bool is_unspecified() const noexcept { return be_ == 0; }
  // 127.0.0.0/8.
  constexpr bool is_loopback() const noexcept { return first() == 127; }
  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 (RFC 1918).
  constexpr bool is_private() const noexcept {
    const u32 b = to_bits();
    return (b >> 24) == 10 || (b >> 20) == 0xac1 || (b >> 16) == 0xc0a8;
  }
  // 169.254.0.0/16 (RFC 3927).
  constexpr bool is_link_local() const noexcept { return (to_bits() >> 16) == 0xa9fe; }
  // 100.64.0.0/10, the carrier-grade shared space (RFC 6598).
  constexpr bool is_shared() const noexcept { return (to_bits() >> 22) == (0x6440'0000u >> 22); }
  // 198.18.0.0/15 (RFC 2544).
  constexpr bool is_benchmarking() const noexcept { return (to_bits() >> 17) == (0xc612'0000u >> 17); }
  // 240.0.0.0/4 without the broadcast address (RFC 1112).
  constexpr bool is_reserved() const noexcept { return first() >= 240 && be_ != 0xffff'ffffu; }
  // 224.0.0.0/4 (RFC 5771).
  constexpr bool is_multicast() const noexcept { return (first() >> 4) == 0xe; }
  // 255.255.255.255.
  constexpr bool is_broadcast() const noexcept { return be_ == 0xffff'ffffu; }
  // 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24 (RFC 5737).
  constexpr bool is_documentation() const noexcept {
    const u32 net = to_bits() >> 8;
    return net == 0xc00002 || net == 0xc63364 || net == 0xcb0071;
  }
  // Whether the address is globally reachable: not in a block that the IANA IPv4
  // Special-Purpose Address Registry marks as not globally reachable. (Multicast addresses are
  // outside that registry and count as global here.)
  VREL_API bool is_global() const noexcept;

  // ::a.b.c.d (the deprecated IPv4-compatible form).
  constexpr Ipv6Addr to_ipv6_compatible() const noexcept;
  // ::ffff:a.b.c.d.
  constexpr Ipv6Addr to_ipv6_mapped() const noexcept;

  constexpr bool operator==(const Ipv4Addr& o) const noexcept { return be_ == o.be_; }
  constexpr std::strong_ordering operator<=>(const Ipv4Addr& o) const noexcept { return to_bits() <=> o.to_bits(); }

 private:
  struct Be {
    u32 v;
  };
  constexpr explicit Ipv4Addr(Be b) noexcept : be_(b.v) {}
  static constexpr u32 to_be(u32 v) noexcept {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
  }
  constexpr u8 first() const noexcept { return static_cast<u8>(to_bits() >> 24); }

  // The platform's IPv4 address record: the octets in memory order.
  u32 be_;
};

class Ipv6Addr {
 public:
  // ::.
  constexpr Ipv6Addr() noexcept : octets_{} {}
  constexpr Ipv6Addr(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h) noexcept : octets_{} {
    const u16 s[8] = {a, b, c, d, e, f, g, h};
    for (usize i = 0; i < 8; ++i) {
      octets_[2 * i] = static_cast<u8>(s[i] >> 8);
      octets_[2 * i + 1] = static_cast<u8>(s[i]);
    }
  }
  static constexpr Ipv6Addr from_octets(const Array<u8, 16>& o) noexcept {
    Ipv6Addr a;
    for (usize i = 0; i < 16; ++i) a.octets_[i] = o.items[i];
    return a;
  }
  static constexpr Ipv6Addr from_segments(const Array<u16, 8>& s) noexcept {
    const u16* x = s.items;
    return Ipv6Addr(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
  }
  // The address whose octets are `bits` most significant first.
  static constexpr Ipv6Addr from_bits(u128 bits) noexcept {
    Ipv6Addr a;
    for (usize i = 0; i < 16; ++i) a.octets_[i] = static_cast<u8>(bits >> (8 * (15 - i)));
    return a;
  }

  static const Ipv6Addr LOCALHOST;    // ::1
  static const Ipv6Addr UNSPECIFIED;  // ::

  constexpr Array<u8, 16> octets() const noexcept { return std::bit_cast<Array<u8, 16>>(octets_); }
  constexpr Array<u16, 8> segments() const noexcept {
    Array<u16, 8> s{};
    for (usize i = 0; i < 8; ++i) s.items[i] = segment(i);
    return s;
  }
  // Segment `i` (below 8; not checked).
  constexpr u16 segment(usize i) const noexcept {
    return static_cast<u16>((u32{octets_[2 * i]} << 8) | octets_[2 * i + 1]);
  }
  constexpr u128 to_bits() const noexcept {
    if (!std::is_constant_evaluated()) {
      u64 hi, lo;
      __builtin_memcpy(&hi, octets_, 8);
      __builtin_memcpy(&lo, octets_ + 8, 8);
      if constexpr (std::endian::native == std::endian::little) {
        hi = __builtin_bswap64(hi);
        lo = __builtin_bswap64(lo);
      }
      return (u128{hi} << 64) | lo;
    }
    u128 v = 0;
    for (usize i = 0; i < 16; ++i) v = (v << 8) | octets_[i];
    return v;
  }

  // ::.
  constexpr bool is_unspecified() const noexcept { return to_bits() == 0; }
  // ::1.
  constexpr bool is_loopback() const noexcept { return to_bits() == 1; }
  // ff00::/8.
  constexpr bool is_multicast() const noexcept { return octets_[0] == 0xff; }
  // fc00::/7, unique local addresses (RFC 4193).
  constexpr bool is_unique_local() const noexcept { return (octets_[0] & 0xfe) == 0xfc; }
  // fe80::/10, link-local unicast (RFC 4291).
  constexpr bool is_unicast_link_local() const noexcept { return octets_[0] == 0xfe && (octets_[1] & 0xc0) == 0x80; }
  // 2001:db8::/32 (RFC 3849) and 3fff::/20 (RFC 9637).
  constexpr bool is_documentation() const noexcept {
    return (segment(0) == 0x2001 && segment(1) == 0xdb8) || (segment(0) == 0x3fff && segment(1) < 0x1000);
  }
  // 2001:2::/48 (RFC 5180).
  constexpr bool is_benchmarking() const noexcept { return segment(0) == 0x2001 && segment(1) == 2 && segment(2) == 0; }
  // Whether the address is globally reachable: not in a block that the IANA IPv6
  // Special-Purpose Address Registry marks as not globally reachable (the most specific entry
  // decides), and not multicast with a scope below global.
  VREL_API bool is_global() const noexcept;
  // The scope of a multicast address; none for other addresses and for the scope values
  // RFC 7346 leaves unassigned.
  VREL_API Option<Ipv6MulticastScope> multicast_scope() const noexcept;

  // The IPv4 address of an IPv4-mapped (::ffff:a.b.c.d) or IPv4-compatible (::a.b.c.d)
  // address; none otherwise. (So :: and ::1 give 0.0.0.0 and 0.0.0.1.)
  constexpr Option<Ipv4Addr> to_ipv4() const noexcept {
    if (!first_five_zero()) return None;
    const u16 s5 = segment(5);
    if (s5 != 0 && s5 != 0xffff) return None;
    return Some(last_four());
  }
  // The IPv4 address of an IPv4-mapped address only.
  constexpr Option<Ipv4Addr> to_ipv4_mapped() const noexcept {
    if (!first_five_zero() || segment(5) != 0xffff) return None;
    return Some(last_four());
  }
  // ::ffff:0:0/96.
  constexpr bool is_ipv4_mapped() const noexcept { return first_five_zero() && segment(5) == 0xffff; }

  constexpr bool operator==(const Ipv6Addr& o) const noexcept { return to_bits() == o.to_bits(); }
  constexpr std::strong_ordering operator<=>(const Ipv6Addr& o) const noexcept { return to_bits() <=> o.to_bits(); }

 private:
  constexpr bool first_five_zero() const noexcept {
    for (usize i = 0; i < 10; ++i)
      if (octets_[i] != 0) return false;
    return true;
  }
  constexpr Ipv4Addr last_four() const noexcept { return Ipv4Addr(octets_[12], octets_[13], octets_[14], octets_[15]); }

  // The platform's IPv6 address record: the octets in order.
  alignas(4) u8 octets_[16];
};

inline constexpr Ipv4Addr Ipv4Addr::LOCALHOST{127, 0, 0, 1};
inline constexpr Ipv4Addr Ipv4Addr::UNSPECIFIED{0, 0, 0, 0};
inline constexpr Ipv4Addr Ipv4Addr::BROADCAST{255, 255, 255, 255};
inline constexpr Ipv6Addr Ipv6Addr::LOCALHOST{0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Ipv6Addr Ipv6Addr::UNSPECIFIED{0, 0, 0, 0, 0, 0, 0, 0};

constexpr Ipv6Addr Ipv4Addr::to_ipv6_compatible() const noexcept {
  const u32 b = to_bits();
  return Ipv6Addr(0, 0, 0, 0, 0, 0, static_cast<u16>(b >> 16), static_cast<u16>(b));
}
constexpr Ipv6Addr Ipv4Addr::to_ipv6_mapped() const noexcept {
  const u32 b = to_bits();
  return Ipv6Addr(0, 0, 0, 0, 0, 0xffff, static_cast<u16>(b >> 16), static_cast<u16>(b));
}

class IpAddr {
 public:
  constexpr IpAddr(Ipv4Addr a) noexcept : tag_(V4), v4_(a) {}
  constexpr IpAddr(Ipv6Addr a) noexcept : tag_(V6), v6_(a) {}

  constexpr bool is_ipv4() const noexcept { return tag_ == V4; }
  constexpr bool is_ipv6() const noexcept { return tag_ == V6; }
  constexpr Option<Ipv4Addr> v4() const noexcept {
    if (tag_ == V4) return Some(v4_);
    return None;
  }
  constexpr Option<Ipv6Addr> v6() const noexcept {
    if (tag_ == V6) return Some(v6_);
    return None;
  }
  // The address of the variant the caller has tested for (not checked).
  constexpr const Ipv4Addr& v4_unchecked() const noexcept { return v4_; }
  constexpr const Ipv6Addr& v6_unchecked() const noexcept { return v6_; }

  constexpr bool is_unspecified() const noexcept { return is_ipv4() ? v4_.is_unspecified() : v6_.is_unspecified(); }
  constexpr bool is_loopback() const noexcept { return is_ipv4() ? v4_.is_loopback() : v6_.is_loopback(); }
  constexpr bool is_multicast() const noexcept { return is_ipv4() ? v4_.is_multicast() : v6_.is_multicast(); }
  constexpr bool is_documentation() const noexcept {
    return is_ipv4() ? v4_.is_documentation() : v6_.is_documentation();
  }
  constexpr bool is_benchmarking() const noexcept { return is_ipv4() ? v4_.is_benchmarking() : v6_.is_benchmarking(); }
  bool is_global() const noexcept { return is_ipv4() ? v4_.is_global() : v6_.is_global(); }
  // An IPv4-mapped IPv6 address as the IPv4 address it maps; every other address unchanged.
  constexpr IpAddr to_canonical() const noexcept {
    if (is_ipv6()) {
      if (Option<Ipv4Addr> m = v6_.to_ipv4_mapped()) return IpAddr(*m);
    }
    return *this;
  }

  constexpr bool operator==(const IpAddr& o) const noexcept {
    if (tag_ != o.tag_) return false;
    return is_ipv4() ? v4_ == o.v4_ : v6_ == o.v6_;
  }
  constexpr std::strong_ordering operator<=>(const IpAddr& o) const noexcept {
    if (tag_ != o.tag_) return tag_ <=> o.tag_;
    return is_ipv4() ? v4_ <=> o.v4_ : v6_ <=> o.v6_;
  }
  constexpr bool operator==(const Ipv4Addr& o) const noexcept { return is_ipv4() && v4_ == o; }
  constexpr bool operator==(const Ipv6Addr& o) const noexcept { return is_ipv6() && v6_ == o; }

 private:
  static constexpr u32 V4 = 0;
  static constexpr u32 V6 = 1;

  u32 tag_;
  union {
    Ipv4Addr v4_;
    Ipv6Addr v6_;
  };
};

static_assert(sizeof(Ipv4Addr) == 4 && alignof(Ipv4Addr) == 4);
static_assert(sizeof(Ipv6Addr) == 16 && alignof(Ipv6Addr) == 4);
static_assert(sizeof(IpAddr) == 20);

}  // namespace vrel::net

namespace vrel::net_internal {
VREL_API Result<net::Ipv4Addr, net::AddrParseError> parse_ipv4_addr(Str s) noexcept;
VREL_API Result<net::Ipv6Addr, net::AddrParseError> parse_ipv6_addr(Str s) noexcept;
VREL_API Result<net::IpAddr, net::AddrParseError> parse_ip_addr(Str s) noexcept;
}  // namespace vrel::net_internal

namespace vrel {

template <>
struct FromStr<net::Ipv4Addr> {
  using Err = net::AddrParseError;
  static Result<net::Ipv4Addr, net::AddrParseError> from_str(Str s) noexcept {
    return net_internal::parse_ipv4_addr(s);
  }
};
template <>
struct FromStr<net::Ipv6Addr> {
  using Err = net::AddrParseError;
  static Result<net::Ipv6Addr, net::AddrParseError> from_str(Str s) noexcept {
    return net_internal::parse_ipv6_addr(s);
  }
};
template <>
struct FromStr<net::IpAddr> {
  using Err = net::AddrParseError;
  static Result<net::IpAddr, net::AddrParseError> from_str(Str s) noexcept { return net_internal::parse_ip_addr(s); }
};

template <>
struct fmt::Display<net::Ipv4Addr> {
  VREL_API static fmt::Result fmt(const net::Ipv4Addr& a, fmt::Formatter& f);
};
template <>
struct fmt::Display<net::Ipv6Addr> {
  VREL_API static fmt::Result fmt(const net::Ipv6Addr& a, fmt::Formatter& f);
};
template <>
struct fmt::Display<net::IpAddr> {
  VREL_API static fmt::Result fmt(const net::IpAddr& a, fmt::Formatter& f);
};
template <>
struct fmt::Debug<net::Ipv4Addr> {
  static fmt::Result fmt(const net::Ipv4Addr& a, fmt::Formatter& f) { return fmt::Display<net::Ipv4Addr>::fmt(a, f); }
};
template <>
struct fmt::Debug<net::Ipv6Addr> {
  static fmt::Result fmt(const net::Ipv6Addr& a, fmt::Formatter& f) { return fmt::Display<net::Ipv6Addr>::fmt(a, f); }
};
template <>
struct fmt::Debug<net::IpAddr> {
  static fmt::Result fmt(const net::IpAddr& a, fmt::Formatter& f) { return fmt::Display<net::IpAddr>::fmt(a, f); }
};
// The member name.
template <>
struct fmt::Debug<net::Ipv6MulticastScope> {
  VREL_API static fmt::Result fmt(const net::Ipv6MulticastScope& s, fmt::Formatter& f);
};

}  // namespace vrel
