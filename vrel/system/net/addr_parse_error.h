// `AddrParseError`: the one failure of reading an IP or socket address from text.
//
//   auto r = vrel::Str("256.0.0.1").parse<vrel::net::Ipv4Addr>();
//   r.unwrap_err();   // displays "invalid IP address syntax"
//
// Every text that is not exactly an address of the requested form (bad syntax, a number out
// of range, anything left over) gives this error; it carries nothing. `Display` pads the fixed
// text; `Debug` reads AddrParseError(()).
//
// The accepted syntax. Numbers are runs of digits read into a fixed width; any overflow
// fails, leading zeros are allowed and count as digits:
//   IPv4 address        octet "." octet "." octet "." octet     octet: decimal, 0 to 255
//   IPv6 address        up to eight hexadecimal groups (one to four digits, either case)
//                       joined by ":", with at most one "::" standing for one or more zero
//                       groups; the last two groups may be an IPv4 address instead
//   IPv4 socket address IPv4 address ":" port                     port: decimal, 0 to 65535
//   IPv6 socket address "[" IPv6 address [ "%" scope ] "]" ":" port   scope: decimal, 32 bits
// An `IpAddr` is read as IPv4 first, then as IPv6; a `SocketAddr` likewise.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"

namespace vrel::net {

class AddrParseError {
 public:
  constexpr AddrParseError() noexcept = default;
  static constexpr Str description() noexcept { return "invalid IP address syntax"; }
  constexpr bool operator==(const AddrParseError&) const noexcept = default;
};

}  // namespace vrel::net

namespace vrel {
// "invalid IP address syntax", padded.
template <>
struct fmt::Display<net::AddrParseError> {
  VREL_API static fmt::Result fmt(const net::AddrParseError& e, fmt::Formatter& f);
};
// AddrParseError(())
template <>
struct fmt::Debug<net::AddrParseError> {
  VREL_API static fmt::Result fmt(const net::AddrParseError& e, fmt::Formatter& f);
};
}  // namespace vrel
