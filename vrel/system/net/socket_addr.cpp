/*
 * Formats socket addresses by building the text in a stack buffer, with n as the running length,
 * then handing it to the formatter in a single pad call so that padding covers address and port
 * together.
 */
#include "vrel/system/net/socket_addr.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/system/net/internal/render.h"

namespace vrel {

fmt::Result fmt::Display<net::SocketAddrV4>::fmt(const net::SocketAddrV4& a, fmt::Formatter& f) {
  char buf[net_internal::SOCKET_V4_BUF];
  usize n = net_internal::write_ipv4(buf, a.ip());
  // Must follow write_ipv4, whose four-byte stores spill past the length it returns; the colon
  // overwrites that first spilled byte.
  buf[n++] = ':';
  n += net_internal::write_decimal(buf + n, a.port());
  return f.pad(Str::from_raw_parts(buf, n));
}

fmt::Result fmt::Display<net::SocketAddrV6>::fmt(const net::SocketAddrV6& a, fmt::Formatter& f) {
  char buf[net_internal::SOCKET_V6_BUF];
  usize n = 0;
  buf[n++] = '[';
  n += net_internal::write_ipv6(buf + n, a.ip());
  if (a.scope_id() != 0) {
    buf[n++] = '%';
    n += net_internal::write_decimal(buf + n, a.scope_id());
  }
  buf[n++] = ']';
  buf[n++] = ':';
  n += net_internal::write_decimal(buf + n, a.port());
  return f.pad(Str::from_raw_parts(buf, n));
}

fmt::Result fmt::Display<net::SocketAddr>::fmt(const net::SocketAddr& a, fmt::Formatter& f) {
  if (a.is_ipv4()) return fmt::Display<net::SocketAddrV4>::fmt(a.v4_unchecked(), f);
  return fmt::Display<net::SocketAddrV6>::fmt(a.v6_unchecked(), f);
}

}  // namespace vrel
