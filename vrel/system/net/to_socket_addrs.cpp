/*
 * Runs host-name lookups for the address conversions and copies the whole result list into one
 * `Vec`, so what callers get outlives the lookup. The header's text conversions come here only
 * after the text fails to parse as a literal address.
 */
#include "vrel/system/net/to_socket_addrs.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::net_internal {

namespace {
io::Result<net::SocketAddrs> collect(io::Result<net::LookupHost> lookup) {
  if (lookup.is_err()) return Err(std::move(lookup).unwrap_err_unchecked());
  net::LookupHost& list = lookup.unwrap_unchecked();
  // A lookup that yields nothing still gives Ok with an empty list; `each_addr` turns that into
  // `no_addresses()`.
  Vec<net::SocketAddr> addrs;
  while (Option<net::SocketAddr> a = list.next()) addrs.push(*a);
  // The resolver's list is released here, before the addresses are handed on.
  return Ok(net::SocketAddrs(std::move(addrs)));
}
}  // namespace

io::Result<net::SocketAddrs> resolve_text(Str host_port) { return collect(net::LookupHost::from_text(host_port)); }

io::Result<net::SocketAddrs> resolve_host(Str host, u16 port) { return collect(net::LookupHost::lookup(host, port)); }

io::Error no_addresses() {
  return io::Error::new_(io::ErrorKind::InvalidInput, Str("could not resolve to any addresses"));
}

}  // namespace vrel::net_internal

namespace vrel {
fmt::Result fmt::Debug<net::SocketAddrs>::fmt(const net::SocketAddrs& a, fmt::Formatter& f) {
  fmt::DebugList l = f.debug_list();
  for (const net::SocketAddr& x : a) l.entry(x);
  return l.finish();
}
}  // namespace vrel
