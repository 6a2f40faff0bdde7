// `Parser`: the reader behind every address `FromStr`, over the bytes not yet consumed.
//
//   net_internal::Parser p(text);
//   Option<net::Ipv4Addr> a = p.read_ipv4_addr();   // on failure `p` is where it started
//
// Put-back rule: every reading step that fails leaves the input exactly as it was before that
// step (`read_atomically`), so a caller can try one form and then another from the same place.
// The steps follow the grammar in "vrel/system/net/addr_parse_error.h". Nothing allocates.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"

#include <limits>
#include <utility>

namespace vrel::net_internal {

// The value of each byte as a hexadecimal digit; 16 for the bytes that are none.
struct HexTable {
  u8 v[256];
};
constexpr HexTable make_hex_table() noexcept {
  HexTable t{};
  for (u32 c = 0; c < 256; ++c) {
    t.v[c] = c >= '0' && c <= '9'   ? static_cast<u8>(c - '0')
             : c >= 'a' && c <= 'f' ? static_cast<u8>(c - 'a' + 10)
             : c >= 'A' && c <= 'F' ? static_cast<u8>(c - 'A' + 10)
                                    : 16;
  }
  return t;
}
inline constexpr HexTable HEX_VALUE = make_hex_table();

class Parser {
 public:
  explicit Parser(Str s) noexcept : p_(s.as_ptr()), end_(s.as_ptr() + s.len()) {}

  bool at_end() const noexcept { return p_ == end_; }

  // Runs `f`; when it yields nothing, the input goes back to where it was.
  template <class F>
  VREL_INLINE auto read_atomically(F&& f) {
    const u8* saved = p_;
    auto r = f(*this);
    if (!r) p_ = saved;
    return r;
  }

  // Consumes `c` if it is the next byte.
  VREL_INLINE bool read_given_char(char c) noexcept {
    if (p_ != end_ && *p_ == static_cast<u8>(c)) {
      ++p_;
      return true;
    }
    return false;
  }

  // Digits of `RADIX` (10 or 16) into a `T`: at least one, at most `MAX_DIGITS` (0: no limit),
  // no overflow of `T`. Leading zeros are digits like any other.
  template <class T, u32 RADIX, usize MAX_DIGITS>
  VREL_INLINE Option<T> read_number() noexcept {
    static_assert(sizeof(T) <= 4 && (RADIX == 10 || RADIX == 16));
    const u8* start = p_;
    u64 v = 0;
    const u8* q = p_;
    for (; q != end_; ++q) {
      u32 d = digit<RADIX>(*q);
      if (d >= RADIX) break;
      v = v * RADIX + d;
      if (VREL_UNLIKELY(v > std::numeric_limits<T>::max())) return None;
      if (MAX_DIGITS != 0 && VREL_UNLIKELY(static_cast<usize>(q - start) >= MAX_DIGITS)) return None;
    }
    if (q == start) return None;
    p_ = q;
    return Some(static_cast<T>(v));
  }

  // octet "." octet "." octet "." octet
  Option<net::Ipv4Addr> read_ipv4_addr() noexcept {
    const u8* q = p_;
    u32 bits = 0;
    for (usize i = 0; i < 4; ++i) {
      if (i > 0) {
        if (q == end_ || *q != '.') return None;
        ++q;
      }
      // (read_number<u8, 10, 0>, written out: this runs in front of every IPv6 quad as well.)
      const u8* digits = q;
      u32 v = 0;
      for (; q != end_; ++q) {
        const u32 d = static_cast<u32>(*q) - '0';
        if (d >= 10) break;
        v = v * 10 + d;
        if (VREL_UNLIKELY(v > 0xff)) return None;
      }
      if (q == digits) return None;
      bits = (bits << 8) | v;
    }
    p_ = q;
    return Some(net::Ipv4Addr::from_bits(bits));
  }

  // Up to `limit` groups, separated by ":" (taken only together with the group after it); in
  // a place with at least two slots left, an IPv4 address is tried first and, if there, fills
  // two slots and ends the reading. Returns the count and whether an IPv4 address ended it.
  std::pair<usize, bool> read_groups(u16* groups, usize limit) noexcept {
    for (usize i = 0; i < limit; ++i) {
      const u8* slot = p_;
      const u8* q = p_;
      if (i > 0) {
        if (q == end_ || *q != ':') return {i, false};
        ++q;
      }
      // One pass over the hexadecimal run serves both readings: an IPv4 address can only
      // start here if the run is all decimal and a "." follows it, and a group is the run
      // itself when it has one to four digits.
      const u8* start = q;
      u32 v = 0;
      bool decimal = true;
      for (; q != end_; ++q) {
        const u32 d = HEX_VALUE.v[*q];
        if (d >= 16) break;
        decimal &= d < 10;
        v = (v << 4) | d;
      }
      const usize digits = static_cast<usize>(q - start);
      if (decimal && digits != 0 && i + 1 < limit && q != end_ && *q == '.') {
        p_ = start;
        if (Option<net::Ipv4Addr> v4 = read_ipv4_addr()) {
          const u32 b = v4->to_bits();
          groups[i] = static_cast<u16>(b >> 16);
          groups[i + 1] = static_cast<u16>(b);
          return {i + 2, true};
        }
      }
      if (digits == 0 || digits > 4) {
        p_ = slot;
        return {i, false};
      }
      groups[i] = static_cast<u16>(v);
      p_ = q;
    }
    return {limit, false};
  }

  // head groups, then "::" and tail groups unless the head has all eight.
  Option<net::Ipv6Addr> read_ipv6_addr() noexcept {
    return read_atomically([](Parser& p) -> Option<net::Ipv6Addr> {
      u16 head[8] = {};
      const auto [head_len, head_ipv4] = p.read_groups(head, 8);
      if (head_len == 8) return Some(from_groups(head));
      // An IPv4 part may only end the address, never come before "::".
      if (head_ipv4) return None;
      if (!p.read_atomically([](Parser& q) { return q.read_given_char(':') && q.read_given_char(':'); })) return None;
      // "::" stands for at least one zero group.
      u16 tail[7] = {};
      const auto [tail_len, tail_ipv4] = p.read_groups(tail, 7 - head_len);
      (void)tail_ipv4;
      for (usize i = 0; i < tail_len; ++i) head[8 - tail_len + i] = tail[i];
      return Some(from_groups(head));
    });
  }

  // ":" port
  Option<u16> read_port() noexcept {
    return read_atomically([](Parser& p) -> Option<u16> {
      if (!p.read_given_char(':')) return None;
      return p.read_number<u16, 10, 0>();
    });
  }

  // "%" scope; fails (leaving the "%") unless a valid number follows.
  Option<u32> read_scope_id() noexcept {
    return read_atomically([](Parser& p) -> Option<u32> {
      if (!p.read_given_char('%')) return None;
      return p.read_number<u32, 10, 0>();
    });
  }

  Option<net::SocketAddrV4> read_socket_addr_v4() noexcept {
    return read_atomically([](Parser& p) -> Option<net::SocketAddrV4> {
      Option<net::Ipv4Addr> ip = p.read_ipv4_addr();
      if (!ip) return None;
      Option<u16> port = p.read_port();
      if (!port) return None;
      return Some(net::SocketAddrV4(*ip, *port));
    });
  }

  Option<net::SocketAddrV6> read_socket_addr_v6() noexcept {
    return read_atomically([](Parser& p) -> Option<net::SocketAddrV6> {
      if (!p.read_given_char('[')) return None;
      Option<net::Ipv6Addr> ip = p.read_ipv6_addr();
      if (!ip) return None;
      const u32 scope = p.read_scope_id().unwrap_or(0);
      if (!p.read_given_char(']')) return None;
      Option<u16> port = p.read_port();
      if (!port) return None;
      return Some(net::SocketAddrV6(*ip, *port, 0, scope));
    });
  }

 private:
  template <u32 RADIX>
  VREL_INLINE static u32 digit(u8 c) noexcept {
    const u32 d = static_cast<u32>(c) - '0';
    if (RADIX == 10 || d < 10) return d;
    const u32 l = (static_cast<u32>(c) | 0x20) - 'a';
    return l < 6 ? l + 10 : RADIX;
  }

  static net::Ipv6Addr from_groups(const u16* g) noexcept {
    return net::Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
  }

  const u8* p_;
  const u8* end_;
};

}  // namespace vrel::net_internal
