// Address text into fixed buffers: what every address `Display` writes, before it is handed to
// `Formatter::pad` in one piece.
//
//   char buf[net_internal::IPV6_BUF];
//   usize n = net_internal::write_ipv6(buf, addr);   // Str::from_raw_parts(buf, n)
//
// A writer may store whole words a few bytes past the end of its text (never past the sizes
// below), so buffers come from these constants. Nothing allocates or fails.
#pragma once

#include "vrel/core/types.h"
#include "vrel/system/net/ip_addr.h"

namespace vrel::net_internal {

// The longest renderings: 255.255.255.255, eight groups of four digits, and the socket forms
// with the largest scope and port.
inline constexpr usize IPV4_MAX = 15;
inline constexpr usize IPV6_MAX = 39;
inline constexpr usize SOCKET_V4_MAX = 21;
inline constexpr usize SOCKET_V6_MAX = 58;
// Room for the word stores past the end of the text.
inline constexpr usize STORE_SLACK = 8;
inline constexpr usize IPV4_BUF = IPV4_MAX + STORE_SLACK;
inline constexpr usize IPV6_BUF = IPV6_MAX + STORE_SLACK;
inline constexpr usize SOCKET_V4_BUF = SOCKET_V4_MAX + STORE_SLACK;
inline constexpr usize SOCKET_V6_BUF = SOCKET_V6_MAX + STORE_SLACK;

// The dotted quad.
usize write_ipv4(char* out, net::Ipv4Addr a) noexcept;
// The canonical IPv6 text (compression and the embedded IPv4 forms).
usize write_ipv6(char* out, const net::Ipv6Addr& a) noexcept;
// `v` in decimal.
usize write_decimal(char* out, u32 v) noexcept;

}  // namespace vrel::net_internal
