/*
 * Wraps the host's socket calls in `Socket`, turns raw address records into `SocketAddr`, and
 * resolves host names through `getaddrinfo`. Options pass through one typed setter and getter, so
 * the value's type also fixes the length handed to the host. `Socket` methods that return a
 * `SocketAddr` fill a zeroed buffer of `ADDR_BUF` bytes and give it to `sockaddr_to_addr`, which
 * decides by family. `nosigpipe_` is copied into accepted and duplicated sockets and selects sends
 * that raise no SIGPIPE. `LookupHost` holds the resolver's whole list and hands out its entries
 * one by one until it is released.
 */
#include "vrel/system/sys/unix/net.h"

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/num/int_parse.h"
#include "vrel/core/panicking.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/sys/unix/compat/socket.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys/unix/time.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <limits>

namespace vrel::sys::unix::net {

using vrel::net::SocketAddrV4;
using vrel::net::SocketAddrV6;

// The address types are the platform's records, field for field.
static_assert(sizeof(Ipv4Addr) == sizeof(in_addr) && alignof(Ipv4Addr) == alignof(in_addr));
static_assert(sizeof(Ipv6Addr) == sizeof(in6_addr) && alignof(Ipv6Addr) == alignof(in6_addr));
static_assert(sizeof(SocketAddrV4) == sizeof(sockaddr_in) && alignof(SocketAddrV4) == alignof(sockaddr_in));
static_assert(sizeof(SocketAddrV6) == sizeof(sockaddr_in6) && alignof(SocketAddrV6) == alignof(sockaddr_in6));
// The buffers below must hold an address of any family, so that the host never cuts one short.
static_assert(ADDR_BUF == sizeof(sockaddr_storage));
// `Socket::shutdown` casts the enum straight to the host's number, which is right only while these
// values agree.
static_assert(static_cast<int>(Shutdown::Read) == SHUT_RD && static_cast<int>(Shutdown::Write) == SHUT_WR &&
              static_cast<int>(Shutdown::Both) == SHUT_RDWR);
// SO_RCVTIMEO and SO_SNDTIMEO take 64-bit seconds and the microseconds in a 16-byte record.
static_assert(sizeof(timeval) == 16 && sizeof(timeval::tv_sec) == 8);

namespace {

constexpr int family_of(Family f) noexcept {
  switch (f) {
    case Family::Inet: return AF_INET;
    case Family::Inet6: return AF_INET6;
    case Family::Unix: return AF_UNIX;
  }
  // Reached only by a value that is no enumerator of `Family`.
  return AF_UNSPEC;
}
constexpr int type_of(Kind k) noexcept { return k == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM; }

// Must wrap the call directly: the error is taken from errno, which another call in between could
// overwrite.
VREL_INLINE io::Result<usize> from_ssize(ssize_t n) noexcept {
  if (VREL_UNLIKELY(n == -1)) return Err(io::Error::last_os_error());
  return Ok(static_cast<usize>(n));
}

// Caps the length of one call. A longer buffer leads to a short count, and the caller sends the
// rest with another call.
VREL_INLINE usize clamp_len(usize n) noexcept { return n < READ_LIMIT ? n : READ_LIMIT; }

// Setting and reading options. A getter whose answer has another length than its value is an
// equality-assertion failure naming the two lengths.
template <class T>
io::Result<Unit> setsockopt_(const Socket& s, int level, int name, const T& value) {
  // `sizeof(T)` is the length the host sees, so `T` must be exactly the type the option is defined
  // with: `int` for the flags here, `timeval` for the timeouts.
  VREL_TRY(cvt(::setsockopt(s.raw(), level, name, &value, static_cast<socklen_t>(sizeof(T)))));
  return Ok();
}

template <class T>
io::Result<T> getsockopt_(const Socket& s, int level, int name) {
  T value{};
  // Capacity on the way in, length of the answer on the way out; the assertion below compares the
  // two, so a partly filled value is never returned.
  socklen_t len = sizeof(T);
  VREL_TRY(cvt(compat::getsockopt(s.raw(), level, name, &value, &len)));
  const usize got = len, want = sizeof(T);
  VREL_ASSERT_EQ(got, want);
  return Ok(value);
}

io::Result<Unit> set_flag(const Socket& s, int level, int name, bool on) {
  return setsockopt_<int>(s, level, name, on ? 1 : 0);
}
// Any nonzero answer counts as on, not just the 1 that `set_flag` writes.
io::Result<bool> get_flag(const Socket& s, int level, int name) {
  return Ok(VREL_TRY(getsockopt_<int>(s, level, name)) != 0);
}
// The host takes an `int`, so a value above 2147483647 arrives there as a negative number; the
// host decides whether to accept it.
io::Result<Unit> set_u32(const Socket& s, int level, int name, u32 v) {
  return setsockopt_<int>(s, level, name, static_cast<int>(v));
}
io::Result<u32> get_u32(const Socket& s, int level, int name) {
  return Ok(static_cast<u32>(VREL_TRY(getsockopt_<int>(s, level, name))));
}

VREL_COLD io::Error custom(io::ErrorKind kind, Str text) { return io::Error::new_(kind, text); }

}  // namespace

io::Result<Socket> Socket::new_raw(Family family, Kind kind) {
  // Close-on-exec from the start: marked afterwards, a fork on another thread in between could
  // hand the socket to a program it was never meant for.
  const int fd = VREL_TRY(cvt(::socket(family_of(family), type_of(kind) | SOCK_CLOEXEC, 0)));
  // (This host has no SO_NOSIGPIPE: the socket remembers to pass MSG_NOSIGNAL on its sends.)
  return Ok(Socket(FileDesc::new_(fd), true));
}

// Whatever is not IPv6 is taken as IPv4, the only other family `sockaddr_to_addr` produces.
io::Result<Socket> Socket::new_for(const SocketAddr& addr, Kind kind) {
  return new_raw(addr.is_ipv6() ? Family::Inet6 : Family::Inet, kind);
}

io::Result<std::pair<Socket, Socket>> Socket::new_pair(Family family, Kind kind) {
  int fds[2];
  VREL_TRY(cvt(::socketpair(family_of(family), type_of(kind) | SOCK_CLOEXEC, 0, fds)));
  // Both ends carry `false`, unlike the sockets of `new_raw`: `send` passes no flag for them and
  // `write` goes through the descriptor, so writing to a closed peer can raise SIGPIPE.
  Socket a(FileDesc::new_(fds[0]), false), b(FileDesc::new_(fds[1]), false);
  return Ok(std::pair<Socket, Socket>(std::move(a), std::move(b)));
}

// `record` is a raw socket address of any family and `len` its size in bytes; the host reads the
// family from the record itself.
io::Result<Unit> Socket::connect(const void* record, u32 len) const {
  VREL_TRY(cvt_r([&] { return ::connect(raw(), static_cast<const sockaddr*>(record), len); }));
  return Ok();
}

// Starts the connection in nonblocking mode, then waits for it with `poll` against a deadline. A
// connection that completes at once returns before the timeout is looked at, so a zero timeout is
// refused only when there is something to wait for.
io::Result<Unit> Socket::connect_timeout(const SocketAddr& addr, Duration timeout) const {
  VREL_TRY(set_nonblocking(true));
  io::Result<int> r = cvt(::connect(raw(), static_cast<const sockaddr*>(addr.raw()), addr.raw_len()));
  // Blocking mode comes back before the outcome is examined, so every return below leaves the
  // socket blocking, even if it was nonblocking before the call. The outcome of `connect` is
  // already held in `r` and does not depend on errno any more.
  VREL_TRY(set_nonblocking(false));
  if (r.is_ok()) return Ok();
  {
    io::Error e = std::move(r).unwrap_err_unchecked();
    const Option<i32> code = e.raw_os_error();
    // EINPROGRESS means the attempt is under way; any other error is final.
    if (!(code.is_some() && *code == EINPROGRESS)) return Err(std::move(e));
  }
  if (timeout.is_zero()) return Err(custom(io::ErrorKind::InvalidInput, "cannot set a 0 duration timeout"));

  const time::Instant start = time::Instant::now();
  for (;;) {
    // Measured afresh on each pass, so interrupted or shortened waits do not extend the deadline.
    // A clock reading before `start` counts as no time elapsed.
    const Duration elapsed = time::Instant::now().checked_sub_instant(start).unwrap_or(Duration());
    if (elapsed >= timeout) return Err(custom(io::ErrorKind::TimedOut, "connection timed out"));
    const Duration left = timeout - elapsed;
    // Converts to milliseconds, saturating where seconds times 1000 or the added fraction would
    // overflow: 2.5 s gives 2000 + 500 = 2500, and a huge duration gives the largest u64.
    u64 ms = left.as_secs() > std::numeric_limits<u64>::max() / 1000 ? std::numeric_limits<u64>::max()
                                                                       : left.as_secs() * 1000;
    const u64 sub = left.subsec_nanos() / 1'000'000;
    ms = ms > std::numeric_limits<u64>::max() - sub ? std::numeric_limits<u64>::max() : ms + sub;
    // A remainder below one millisecond, such as 400 µs, truncates to 0, and `poll` with 0 returns
    // at once; without this the loop would spin until the deadline.
    if (ms == 0) ms = 1;
    // `poll` takes an `int`, so one wait lasts at most 2147483647 ms, about 24.8 days; a longer
    // timeout is served by several passes.
    const int wait = ms > static_cast<u64>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(ms);
    pollfd pfd{raw(), POLLOUT, 0};
    const int n = ::poll(&pfd, 1, wait);
    if (n == -1) {
      io::Error e = io::Error::last_os_error();
      if (e.kind() != io::ErrorKind::Interrupted) return Err(std::move(e));
      continue;
    }
    // The wait ran out, which need not be the deadline because of the cap and the truncation; the
    // check at the top of the loop decides.
    if (n == 0) continue;
    // A hang-up means the attempt failed, and the reason waits in SO_ERROR. Without a hang-up,
    // readiness is taken as connected.
    if (pfd.revents & POLLHUP) {
      const int code = VREL_TRY(getsockopt_<int>(*this, SOL_SOCKET, SO_ERROR));
      if (code != 0) return Err(io::Error::from_raw_os_error(code));
      return Err(custom(io::ErrorKind::Other, "no error set after POLLHUP"));
    }
    return Ok();
  }
}

io::Result<Unit> Socket::bind(const void* record, u32 len) const {
  VREL_TRY(cvt(::bind(raw(), static_cast<const sockaddr*>(record), len)));
  return Ok();
}

io::Result<Unit> Socket::listen(i32 backlog) const {
  VREL_TRY(cvt(::listen(raw(), backlog)));
  return Ok();
}

// Affects a later `bind`, so it has to be called before that.
io::Result<Unit> Socket::set_reuseaddr() const { return setsockopt_<int>(*this, SOL_SOCKET, SO_REUSEADDR, 1); }

// `*len` is the capacity of `record` on entry and the size of the peer's address on success; a
// failed call leaves it unchanged. Interrupted waits are retried.
io::Result<Socket> Socket::accept(void* record, u32* len) const {
  socklen_t l = *len;
  const int fd =
      VREL_TRY(cvt_r([&] { return ::accept4(raw(), static_cast<sockaddr*>(record), &l, SOCK_CLOEXEC); }));
  // (The platform's accepted sockets inherit SO_NOSIGPIPE from the listener.)
  *len = l;
  return Ok(Socket(FileDesc::new_(fd), nosigpipe_));
}

io::Result<std::pair<Socket, SocketAddr>> Socket::accept_inet() const {
  alignas(sockaddr_storage) u8 storage[ADDR_BUF] = {};
  u32 len = sizeof storage;
  Socket s = VREL_TRY(accept(storage, &len));
  // (An accepted socket of another family is closed when `s` goes.)
  SocketAddr addr = VREL_TRY(sockaddr_to_addr(storage, len));
  return Ok(std::pair<Socket, SocketAddr>(std::move(s), addr));
}

// A result of 0 means the peer has finished sending, or that `buf` is empty. An interrupted call
// comes back as an error and is not retried here.
io::Result<usize> Socket::read(SliceMut<u8> buf) const { return from_ssize(::recv(raw(), buf.data(), buf.len(), 0)); }

// The bytes stay queued, so the next `read` returns them again.
io::Result<usize> Socket::peek(SliceMut<u8> buf) const {
  return from_ssize(::recv(raw(), buf.data(), buf.len(), MSG_PEEK));
}

io::Result<usize> Socket::read_vectored(SliceMut<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }

// `*len` works as in `accept`: capacity in, address size out, untouched on failure. A datagram
// longer than `buf` is cut to fit, and unless `peek_only` is set its remainder is discarded by the
// host.
io::Result<usize> Socket::recv_from_raw(SliceMut<u8> buf, void* record, u32* len, bool peek_only) const {
  socklen_t l = *len;
  const int flags = peek_only ? MSG_PEEK : 0;
  const usize n = VREL_TRY(from_ssize(::recvfrom(raw(), buf.data(), buf.len(), flags, static_cast<sockaddr*>(record), &l)));
  *len = l;
  return Ok(n);
}

namespace {
io::Result<std::pair<usize, SocketAddr>> recv_from_inet(const Socket& s, SliceMut<u8> buf, bool peek_only) {
  // Zeroed so that an address the host did not fill in reads as family 0, which `sockaddr_to_addr`
  // refuses, instead of as leftover stack bytes.
  alignas(sockaddr_storage) u8 storage[ADDR_BUF] = {};
  u32 len = sizeof storage;
  const usize n = VREL_TRY(s.recv_from_raw(buf, storage, &len, peek_only));
  return Ok(std::pair<usize, SocketAddr>(n, VREL_TRY(sockaddr_to_addr(storage, len))));
}
}  // namespace

io::Result<std::pair<usize, SocketAddr>> Socket::recv_from(SliceMut<u8> buf) const {
  return recv_from_inet(*this, buf, false);
}
io::Result<std::pair<usize, SocketAddr>> Socket::peek_from(SliceMut<u8> buf) const {
  return recv_from_inet(*this, buf, true);
}

// The length is passed whole, without the cap that `write` applies, since a datagram cannot be
// continued by a second call.
io::Result<usize> Socket::send(Slice<u8> buf) const {
  return from_ssize(::send(raw(), buf.data(), buf.len(), nosigpipe_ ? compat::SEND_NOSIGPIPE : 0));
}

io::Result<usize> Socket::write(Slice<u8> buf) const {
  if (nosigpipe_) return from_ssize(::send(raw(), buf.data(), clamp_len(buf.len()), compat::SEND_NOSIGPIPE));
  return fd_.write(buf);
}

io::Result<usize> Socket::write_vectored(Slice<io::IoSlice> bufs) const {
  if (!nosigpipe_) return fd_.write_vectored(bufs);
  // (A plain writev to a closed peer raises SIGPIPE on this host; sendmsg takes the flag.)
  msghdr msg{};
  // `IoSlice` has the layout of `iovec`, so the array is passed as it stands. The const is dropped
  // only because `msghdr` serves receiving too; sending does not write through it.
  msg.msg_iov = reinterpret_cast<iovec*>(const_cast<io::IoSlice*>(bufs.data()));
  // Records past the limit are left out: of 2000 slices the first 1024 are offered, and the
  // returned byte count tells the caller where to go on.
  msg.msg_iovlen = bufs.len() < MAX_IOV ? bufs.len() : MAX_IOV;
  return from_ssize(::sendmsg(raw(), &msg, compat::SEND_NOSIGPIPE));
}

io::Result<usize> Socket::send_to(Slice<u8> buf, const void* record, u32 len) const {
  return from_ssize(::sendto(raw(), buf.data(), buf.len(), nosigpipe_ ? compat::SEND_NOSIGPIPE : 0,
                             static_cast<const sockaddr*>(record), len));
}

io::Result<Unit> Socket::shutdown(Shutdown how) const {
  VREL_TRY(cvt(::shutdown(raw(), static_cast<int>(how))));
  return Ok();
}

// Returns the address's full size, which can exceed `cap` when the host had to cut the record to
// fit; compare the two before reading the record.
io::Result<u32> Socket::socket_addr_raw(void* record, u32 cap) const {
  socklen_t len = cap;
  VREL_TRY(cvt(::getsockname(raw(), static_cast<sockaddr*>(record), &len)));
  return Ok(static_cast<u32>(len));
}

io::Result<u32> Socket::peer_addr_raw(void* record, u32 cap) const {
  socklen_t len = cap;
  VREL_TRY(cvt(::getpeername(raw(), static_cast<sockaddr*>(record), &len)));
  return Ok(static_cast<u32>(len));
}

io::Result<SocketAddr> Socket::socket_addr() const {
  alignas(sockaddr_storage) u8 storage[ADDR_BUF] = {};
  const u32 len = VREL_TRY(socket_addr_raw(storage, sizeof storage));
  return sockaddr_to_addr(storage, len);
}

io::Result<SocketAddr> Socket::peer_addr() const {
  alignas(sockaddr_storage) u8 storage[ADDR_BUF] = {};
  const u32 len = VREL_TRY(peer_addr_raw(storage, sizeof storage));
  return sockaddr_to_addr(storage, len);
}

io::Result<Unit> Socket::set_timeout(Option<Duration> dur, Direction dir) const {
  // All zero is how the host spells "no timeout", and it is what `None` sends. A duration must
  // therefore never turn into zero by accident, which the two checks below see to.
  timeval tv{};
  if (dur.is_some()) {
    const Duration d = *dur;
    if (d.is_zero()) return Err(custom(io::ErrorKind::InvalidInput, "cannot set a 0 duration timeout"));
    // `tv_sec` is signed, so larger second counts are capped at the i64 maximum; a plain cast
    // would make them negative.
    const u64 max_secs = static_cast<u64>(std::numeric_limits<i64>::max());
    tv.tv_sec = static_cast<time_t>(d.as_secs() > max_secs ? max_secs : d.as_secs());
    tv.tv_usec = static_cast<suseconds_t>(d.subsec_micros());
    // 300 ns truncates to 0 µs and would switch the timeout off, so it becomes 1 µs, the shortest
    // the record can express.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  }
  return setsockopt_<timeval>(*this, SOL_SOCKET, dir == Direction::Read ? SO_RCVTIMEO : SO_SNDTIMEO, tv);
}

io::Result<Option<Duration>> Socket::timeout(Direction dir) const {
  const int name = dir == Direction::Read ? SO_RCVTIMEO : SO_SNDTIMEO;
  const timeval tv = VREL_TRY(getsockopt_<timeval>(*this, SOL_SOCKET, name));
  // The reverse of `set_timeout`: a zero record reads back as `None`. Otherwise microseconds
  // become nanoseconds, 250000 to 250000000, which fits a u32 because `tv_usec` stays below one
  // million.
  if (tv.tv_sec == 0 && tv.tv_usec == 0) return Ok(Option<Duration>(None));
  return Ok(Option<Duration>(
      Duration::new_(static_cast<u64>(tv.tv_sec), static_cast<u32>(tv.tv_usec) * 1000)));
}

io::Result<Unit> Socket::set_nodelay(bool on) const { return set_flag(*this, IPPROTO_TCP, TCP_NODELAY, on); }
io::Result<bool> Socket::nodelay() const { return get_flag(*this, IPPROTO_TCP, TCP_NODELAY); }
io::Result<Unit> Socket::set_ttl(u32 ttl_) const { return set_u32(*this, IPPROTO_IP, IP_TTL, ttl_); }
io::Result<u32> Socket::ttl() const { return get_u32(*this, IPPROTO_IP, IP_TTL); }
// Has to be set before `bind`; the host refuses the change on a bound socket.
io::Result<Unit> Socket::set_only_v6(bool on) const { return set_flag(*this, IPPROTO_IPV6, IPV6_V6ONLY, on); }
io::Result<bool> Socket::only_v6() const { return get_flag(*this, IPPROTO_IPV6, IPV6_V6ONLY); }
io::Result<Unit> Socket::set_broadcast(bool on) const { return set_flag(*this, SOL_SOCKET, SO_BROADCAST, on); }
io::Result<bool> Socket::broadcast() const { return get_flag(*this, SOL_SOCKET, SO_BROADCAST); }
io::Result<Unit> Socket::set_multicast_loop_v4(bool on) const {
  return set_flag(*this, IPPROTO_IP, IP_MULTICAST_LOOP, on);
}
io::Result<bool> Socket::multicast_loop_v4() const { return get_flag(*this, IPPROTO_IP, IP_MULTICAST_LOOP); }
io::Result<Unit> Socket::set_multicast_ttl_v4(u32 v) const { return set_u32(*this, IPPROTO_IP, IP_MULTICAST_TTL, v); }
io::Result<u32> Socket::multicast_ttl_v4() const { return get_u32(*this, IPPROTO_IP, IP_MULTICAST_TTL); }
io::Result<Unit> Socket::set_multicast_loop_v6(bool on) const {
  return set_flag(*this, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, on);
}
io::Result<bool> Socket::multicast_loop_v6() const { return get_flag(*this, IPPROTO_IPV6, IPV6_MULTICAST_LOOP); }

namespace {
// The address bytes are copied as they are, already in network order, between types that differ in
// name but not in layout.
ip_mreq mreq_v4(const Ipv4Addr& group, const Ipv4Addr& interface) noexcept {
  ip_mreq m;
  std::memcpy(&m.imr_multiaddr, &group, sizeof m.imr_multiaddr);
  std::memcpy(&m.imr_interface, &interface, sizeof m.imr_interface);
  return m;
}
ipv6_mreq mreq_v6(const Ipv6Addr& group, u32 interface) noexcept {
  ipv6_mreq m;
  std::memcpy(&m.ipv6mr_multiaddr, &group, sizeof m.ipv6mr_multiaddr);
  // An interface index in host byte order, not an address; 0 leaves the choice to the host.
  m.ipv6mr_interface = interface;
  return m;
}
// 4 + 4 and 16 + 4 bytes: the records have no padding, so the two functions above set every byte
// that reaches the host.
static_assert(sizeof(ip_mreq) == 8 && sizeof(ipv6_mreq) == 20);
}  // namespace

// The option's length follows from the deduced type, so `mreq_v4` must go with the IPPROTO_IP
// options and `mreq_v6` with the IPPROTO_IPV6 ones.
io::Result<Unit> Socket::join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
  return setsockopt_(*this, IPPROTO_IP, IP_ADD_MEMBERSHIP, mreq_v4(group, interface));
}
// Name the same group and interface as in the join, since the host looks the membership up by
// them.
io::Result<Unit> Socket::leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const {
  return setsockopt_(*this, IPPROTO_IP, IP_DROP_MEMBERSHIP, mreq_v4(group, interface));
}
io::Result<Unit> Socket::join_multicast_v6(const Ipv6Addr& group, u32 interface) const {
  return setsockopt_(*this, IPPROTO_IPV6, IPV6_JOIN_GROUP, mreq_v6(group, interface));
}
io::Result<Unit> Socket::leave_multicast_v6(const Ipv6Addr& group, u32 interface) const {
  return setsockopt_(*this, IPPROTO_IPV6, IPV6_LEAVE_GROUP, mreq_v6(group, interface));
}

// Reading SO_ERROR also clears it: a pending error is reported once, and the next call gives
// `None` unless another has occurred.
io::Result<Option<io::Error>> Socket::take_error() const {
  const int code = VREL_TRY(getsockopt_<int>(*this, SOL_SOCKET, SO_ERROR));
  if (code == 0) return Ok(Option<io::Error>(None));
  return Ok(Option<io::Error>(io::Error::from_raw_os_error(code)));
}

io::Result<Unit> Socket::set_nonblocking(bool nonblocking) const {
  int v = nonblocking ? 1 : 0;
  VREL_TRY(cvt(::ioctl(raw(), FIONBIO, &v)));
  return Ok();
}

// `nosigpipe_` lives in the object, not in the descriptor, so it has to be copied along or the
// duplicate would send without the flag.
io::Result<Socket> Socket::duplicate() const { return Ok(Socket(VREL_TRY(fd_.duplicate()), nosigpipe_)); }

// Asks twice: `getpeereid` for the user and group, then a socket option for the process id. `*uid`
// and `*gid` are already written if the second query fails; `*pid` is written only when it
// succeeds.
io::Result<Unit> Socket::peer_cred(u32* uid, u32* gid, Option<u32>* pid) const {
  uid_t u = 1;
  gid_t g = 1;
  VREL_TRY(cvt(::getpeereid(raw(), &u, &g)));
  *uid = u;
  *gid = g;
  pid_t p = 0;
  socklen_t len = sizeof p;
  if (compat::getsockopt(raw(), compat::SOL_LOCAL, compat::LOCAL_PEERPID, &p, &len) == 0 && len == sizeof p) {
    *pid = Some(static_cast<u32>(p));
    return Ok();
  }
  return Err(io::Error::last_os_error());
}

// ---------------------------------------------------------------------------------------------

io::Result<SocketAddr> sockaddr_to_addr(const void* record, usize len, Location loc) {
  // Copied out bytewise because `record` is untyped memory. The family picks the size that `len`
  // must reach: too short a record of a known family is a panic, while an unknown family is an
  // ordinary error.
  sa_family_t family;
  std::memcpy(&family, static_cast<const u8*>(record) + offsetof(sockaddr, sa_family), sizeof family);
  switch (family) {
    case AF_INET:
      if (VREL_UNLIKELY(len < sizeof(sockaddr_in)))
        panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in>()", loc);
      return Ok(SocketAddr(SocketAddrV4::from_raw(record)));
    case AF_INET6:
      if (VREL_UNLIKELY(len < sizeof(sockaddr_in6)))
        panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in6>()", loc);
      return Ok(SocketAddr(SocketAddrV6::from_raw(record)));
    default:
      return Err(custom(io::ErrorKind::InvalidInput, "invalid argument"));
  }
}

io::Result<Unit> cvt_gai(i32 code) {
  if (VREL_LIKELY(code == 0)) return Ok();
  // This code says that the actual cause is in errno, so it must be read before anything else can
  // change it; the other codes have a text of their own.
  if (code == EAI_SYSTEM) return Err(io::Error::last_os_error());
  const char* text = ::gai_strerror(code);
  String msg = String::from("failed to lookup address information: ");
  msg.push_str(Str::from_raw_parts(text, std::strlen(text)));
  return Err(io::Error::new_(io::ErrorKind::Other, std::move(msg)));
}

io::Result<LookupHost> LookupHost::from_text(Str host_port) {
  // Scans back for the last colon and ends one past it, or at 0 if there is none. For
  // "localhost:80" it stops at 10: the host is bytes 0 to 9, exclusive, and the port text "80"
  // starts at 10. Splitting at the last colon leaves earlier ones in the host.
  usize colon = host_port.len();
  while (colon > 0 && host_port.byte(colon - 1) != ':') --colon;
  if (colon == 0) return Err(custom(io::ErrorKind::InvalidInput, "invalid socket address"));
  const Str host = host_port.slice_unchecked(0, colon - 1);
  const Str port_text = host_port.slice_unchecked(colon, host_port.len());
  auto port = port_text.parse<u16>();
  if (port.is_err()) return Err(custom(io::ErrorKind::InvalidInput, "invalid port value"));
  return lookup(host, port.unwrap_unchecked());
}

io::Result<LookupHost> LookupHost::lookup(Str host, u16 port) {
  Result<CString, NulError> c_host = CString::new_(host);
  if (c_host.is_err()) return Err(c_host.unwrap_err_unchecked().into_io_error());
  addrinfo hints{};
  // Without a socket type the host would list each address once per type it supports.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // No service name is passed, so the entries carry no port; `port` is stored beside the list and
  // put into each address by `next`.
  VREL_TRY(cvt_gai(::getaddrinfo(c_host.unwrap_unchecked().as_ptr(), nullptr, &hints, &list)));
  return Ok(LookupHost(list, port));
}

Option<SocketAddr> LookupHost::next() noexcept {
  while (cur_ != nullptr) {
    const addrinfo* e = cur_;
    // Steps on before the entry is judged, so that a skipped family cannot stall the loop. The
    // entry itself stays valid, as the list is freed only by `release`.
    cur_ = cur_->ai_next;
    if (e->ai_family != AF_INET && e->ai_family != AF_INET6) continue;
    // Cannot be an error here: the check above lets through just the two families that
    // `sockaddr_to_addr` accepts.
    SocketAddr a = sockaddr_to_addr(e->ai_addr, e->ai_addrlen).unwrap_unchecked();
    a.set_port(port_);
    return Some(a);
  }
  return None;
}

void LookupHost::release() noexcept {
  // Frees from the head, since `cur_` has moved along the list; clearing both pointers makes a
  // repeated call do nothing and lets `next` return `None`.
  if (original_ != nullptr) ::freeaddrinfo(original_);
  original_ = cur_ = nullptr;
}

}  // namespace vrel::sys::unix::net

namespace vrel {
// Shows the port alone and marks the output as incomplete, so printing neither walks the list nor
// advances it.
fmt::Result fmt::Debug<sys::unix::net::LookupHost>::fmt(const sys::unix::net::LookupHost& l, fmt::Formatter& f) {
  const u16 port = l.port();
  return f.debug_struct("LookupHost").field("port", port).finish_non_exhaustive();
}
}  // namespace vrel
