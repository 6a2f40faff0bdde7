// `Socket`: one owned socket descriptor and every platform call the networking types make on
// it; the address conversion from the platform's records, and host-name lookup.
//
//   auto s = VREL_TRY(vrel::sys::unix::net::Socket::new_for(addr, vrel::sys::unix::net::Kind::Stream));
//   VREL_TRY(s.connect(addr));   vrel::usize n = VREL_TRY(s.read(buf));   // closed when `s` goes
//
// A socket is created blocking and close-on-exec. Sockets made by `new_raw` (every internet
// socket, and the local-domain sockets made by path or unbound) never raise SIGPIPE when the
// peer has gone: writing to them fails with `BrokenPipe` instead; sockets accepted from such a
// listener inherit that, while paired and adopted descriptors do not. Every failure is the
// `io::Error` of the platform's error number unless a message is named; calls block as the
// descriptor does (see the time-outs). A `Socket` has no lock: calls from several threads
// through shared references go straight to the platform.
//
// Getters read options with the length of their value; a platform that answers with another
// length is an equality-assertion failure naming both lengths. Addresses read back from the
// platform too short for their family panic with "assertion failed: len as usize >=
// mem::size_of::<c::sockaddr_in>()" (or `sockaddr_in6`); another family is `InvalidInput`
// "invalid argument".
#pragma once

#include "vrel/core/fmt/pair.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/shutdown.h"
#include "vrel/system/net/socket_addr.h"
#include "vrel/system/sys/unix/fd.h"

#include <utility>

struct addrinfo;

namespace vrel::sys::unix::net {

using vrel::net::IpAddr;
using vrel::net::Ipv4Addr;
using vrel::net::Ipv6Addr;
using vrel::net::Shutdown;
using vrel::net::SocketAddr;
using vrel::time::Duration;

enum class Family : u8 { Inet, Inet6, Unix };
enum class Kind : u8 { Stream, Datagram };
enum class Direction : u8 { Read, Write };

// The size of the address buffer of accept, recvfrom, getsockname and getpeername for the
// internet families (the platform's sockaddr_storage).
inline constexpr usize ADDR_BUF = 128;

class VREL_API Socket {
 public:
  using trivially_relocatable = void;

  // socket(family, type, 0), close-on-exec from the start (one call, so that no fork on another
  // thread can see it without the flag), then no SIGPIPE.
  static io::Result<Socket> new_raw(Family family, Kind kind);
  // `new_raw` in the family of `addr`.
  static io::Result<Socket> new_for(const SocketAddr& addr, Kind kind);
  // A connected pair (socketpair), both close-on-exec.
  static io::Result<std::pair<Socket, Socket>> new_pair(Family family, Kind kind);
  // Takes ownership of an open socket descriptor.
  static Socket from_fd(FileDesc fd) noexcept { return Socket(std::move(fd), false); }

  Socket(Socket&&) noexcept = default;
  Socket& operator=(Socket&&) noexcept = default;

  const FileDesc& as_inner() const noexcept { return fd_; }
  i32 raw() const noexcept { return fd_.raw(); }
  FileDesc into_inner() && noexcept { return std::move(fd_); }

  // Connecting, binding, accepting; `record` is a platform socket address of `len` bytes.
  io::Result<Unit> connect(const void* record, u32 len) const;  // repeated while interrupted
  io::Result<Unit> connect(const SocketAddr& addr) const { return connect(addr.raw(), addr.raw_len()); }
  // Connects without blocking longer than `timeout`: InvalidInput "cannot set a 0 duration
  // timeout" for a zero time-out (after the attempt), TimedOut "connection timed out", the
  // connection's own error, or Other "no error set after POLLHUP". The socket is blocking again
  // whatever the outcome.
  io::Result<Unit> connect_timeout(const SocketAddr& addr, Duration timeout) const;
  io::Result<Unit> bind(const void* record, u32 len) const;
  io::Result<Unit> bind(const SocketAddr& addr) const { return bind(addr.raw(), addr.raw_len()); }
  io::Result<Unit> listen(i32 backlog) const;
  io::Result<Unit> set_reuseaddr() const;
  // One accept into `record` (`*len` bytes in, the address's length out), repeated while
  // interrupted; the new socket is close-on-exec and inherits this one's SIGPIPE setting.
  io::Result<Socket> accept(void* record, u32* len) const;
  // accept, and the peer's internet address (another family closes the new socket and fails).
  io::Result<std::pair<Socket, SocketAddr>> accept_inet() const;

  // Data transfer.
  io::Result<usize> read(SliceMut<u8> buf) const;   // recv
  io::Result<usize> peek(SliceMut<u8> buf) const;   // recv, MSG_PEEK
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const;
  io::Result<std::pair<usize, SocketAddr>> recv_from(SliceMut<u8> buf) const;
  io::Result<std::pair<usize, SocketAddr>> peek_from(SliceMut<u8> buf) const;
  // recvfrom into `record` (`*len` bytes in, the sender's length out).
  io::Result<usize> recv_from_raw(SliceMut<u8> buf, void* record, u32* len, bool peek) const;
  io::Result<usize> send(Slice<u8> buf) const;      // send
  // The descriptor write (length capped at 2147483646); sent without SIGPIPE where this
  // socket asks for that.
  io::Result<usize> write(Slice<u8> buf) const;
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const;
  io::Result<usize> send_to(Slice<u8> buf, const void* record, u32 len) const;
  io::Result<usize> send_to(Slice<u8> buf, const SocketAddr& addr) const {
    return send_to(buf, addr.raw(), addr.raw_len());
  }
  io::Result<Unit> shutdown(Shutdown how) const;

  // Addresses.
  io::Result<SocketAddr> socket_addr() const;  // getsockname
  io::Result<SocketAddr> peer_addr() const;    // getpeername
  // getsockname / getpeername into `record`; returns the length the platform gave.
  io::Result<u32> socket_addr_raw(void* record, u32 cap) const;
  io::Result<u32> peer_addr_raw(void* record, u32 cap) const;

  // Time-outs: none is no time-out; zero fails with InvalidInput "cannot set a 0 duration
  // timeout" and leaves the previous one; a span below a microsecond becomes one microsecond.
  io::Result<Unit> set_timeout(Option<Duration> dur, Direction dir) const;
  io::Result<Option<Duration>> timeout(Direction dir) const;

  // Options.
  io::Result<Unit> set_nodelay(bool on) const;
  io::Result<bool> nodelay() const;
  io::Result<Unit> set_ttl(u32 ttl) const;
  io::Result<u32> ttl() const;
  io::Result<Unit> set_only_v6(bool on) const;
  io::Result<bool> only_v6() const;
  io::Result<Unit> set_broadcast(bool on) const;
  io::Result<bool> broadcast() const;
  io::Result<Unit> set_multicast_loop_v4(bool on) const;
  io::Result<bool> multicast_loop_v4() const;
  io::Result<Unit> set_multicast_ttl_v4(u32 ttl) const;
  io::Result<u32> multicast_ttl_v4() const;
  io::Result<Unit> set_multicast_loop_v6(bool on) const;
  io::Result<bool> multicast_loop_v6() const;
  io::Result<Unit> join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  io::Result<Unit> leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  io::Result<Unit> join_multicast_v6(const Ipv6Addr& group, u32 interface) const;
  io::Result<Unit> leave_multicast_v6(const Ipv6Addr& group, u32 interface) const;
  // The pending error (SO_ERROR), cleared by reading it; none when there is none.
  io::Result<Option<io::Error>> take_error() const;
  // FIONBIO.
  io::Result<Unit> set_nonblocking(bool nonblocking) const;
  // A second descriptor for the same socket (close-on-exec), with the same SIGPIPE setting.
  io::Result<Socket> duplicate() const;

  // Local-domain peers: the peer's user and group (getpeereid) and process id.
  io::Result<Unit> peer_cred(u32* uid, u32* gid, Option<u32>* pid) const;

 private:
  Socket(FileDesc fd, bool nosigpipe) noexcept : fd_(std::move(fd)), nosigpipe_(nosigpipe) {}

  FileDesc fd_;
  // Whether sends must not raise SIGPIPE (the platform's SO_NOSIGPIPE, kept here because this
  // host has no such socket option).
  bool nosigpipe_;
};

// The address of a platform record of `len` bytes (see the header note for what panics).
VREL_API io::Result<SocketAddr> sockaddr_to_addr(const void* record, usize len, Location loc = {});

// The result code of getaddrinfo as an `io::Result`: 0 is success; EAI_SYSTEM the current OS
// error; anything else Other "failed to lookup address information: " + the resolver's text.
VREL_API io::Result<Unit> cvt_gai(i32 code);

// The addresses of one host-name lookup, each with the lookup's port, in the resolver's order
// (entries of other families skipped). Owns the resolver's list; move-only.
class VREL_API LookupHost {
 public:
  using trivially_relocatable = void;

  // "host:port", split at the last ":": InvalidInput "invalid socket address" without one,
  // InvalidInput "invalid port value" when the port is not a 16-bit decimal number.
  static io::Result<LookupHost> from_text(Str host_port);
  // getaddrinfo(host) for stream sockets; a host with a NUL byte is InvalidInput "data
  // provided contains a nul byte". Blocks while the resolver works.
  static io::Result<LookupHost> lookup(Str host, u16 port);

  LookupHost(LookupHost&& o) noexcept
      : original_(std::exchange(o.original_, nullptr)), cur_(std::exchange(o.cur_, nullptr)), port_(o.port_) {}
  LookupHost& operator=(LookupHost&& o) noexcept {
    if (this != &o) {
      release();
      original_ = std::exchange(o.original_, nullptr);
      cur_ = std::exchange(o.cur_, nullptr);
      port_ = o.port_;
    }
    return *this;
  }
  LookupHost(const LookupHost&) = delete;
  LookupHost& operator=(const LookupHost&) = delete;
  ~LookupHost() { release(); }

  u16 port() const noexcept { return port_; }
  // The next address; none at the end.
  Option<SocketAddr> next() noexcept;

 private:
  LookupHost(addrinfo* list, u16 port) noexcept : original_(list), cur_(list), port_(port) {}
  void release() noexcept;

  addrinfo* original_;
  addrinfo* cur_;
  u16 port_;
};

}  // namespace vrel::sys::unix::net

namespace vrel {
// LookupHost { port: 80, .. }
template <>
struct fmt::Debug<sys::unix::net::LookupHost> {
  VREL_API static fmt::Result fmt(const sys::unix::net::LookupHost& l, fmt::Formatter& f);
};
}  // namespace vrel
