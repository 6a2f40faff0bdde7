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
    return read_atomically([](Parser& p) -> Option<net::Ipv4Addr> {
      u8 o[4];
      for (usize i = 0; i < 4; ++i) {
        if (i > 0 && !p.read_given_char('.')) return None;
        Option<u8> n = p.read_number<u8, 10, 0>();
        if (!n) return None;
        o[i] = *n;
      }
      return Some(net::Ipv4Addr(o[0], o[1], o[2], o[3]));
    });
  }

  // Up to `limit` groups, separated by ":" (taken only together with the group after it); in
  // a place with at least two slots left, an IPv4 address is tried first and, if there, fills
  // two slots and ends the reading. Returns the count and whether an IPv4 address ended it.
  std::pair<usize, bool> read_groups(u16* groups, usize limit) noexcept {
    for (usize i = 0; i < limit; ++i) {
      if (i + 1 < limit && ipv4_may_start(i > 0)) {
        Option<net::Ipv4Addr> v4 = read_atomically([i](Parser& p) -> Option<net::Ipv4Addr> {
          if (i > 0 && !p.read_given_char(':')) return None;
          return p.read_ipv4_addr();
        });
        if (v4) {
          const u32 b = v4->to_bits();
          groups[i] = static_cast<u16>(b >> 16);
          groups[i + 1] = static_cast<u16>(b);
          return {i + 2, true};
        }
      }
      Option<u16> g = read_atomically([i](Parser& p) -> Option<u16> {
        if (i > 0 && !p.read_given_char(':')) return None;
        return p.read_number<u16, 16, 4>();
      });
      if (!g) return {i, false};
      groups[i] = *g;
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

  // An IPv4 address can only begin here if (after the separator) a run of decimal digits is
  // followed by "."; testing that first spares the full attempt in front of every group.
  VREL_INLINE bool ipv4_may_start(bool separator) const noexcept {
    const u8* q = p_;
    if (separator) {
      if (q == end_ || *q != ':') return false;
      ++q;
    }
    const u8* digits = q;
    while (q != end_ && static_cast<u32>(*q) - '0' < 10) ++q;
    return q != digits && q != end_ && *q == '.';
  }

  static net::Ipv6Addr from_groups(const u16* g) noexcept {
    return net::Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
  }

  const u8* p_;
  const u8* end_;
};

}  // namespace vrel::net_internal
