// TCP: `TcpStream` (a connection), `TcpListener` (a bound, listening socket) and `Incoming`
// (a listener's connections, one accept per step).
//
//   auto listener = VREL_TRY(vrel::net::TcpListener::bind("127.0.0.1:0"));
//   auto [stream, peer] = VREL_TRY(listener.accept());   VREL_TRY(stream.write_all(reply));
//
// Each owns one socket descriptor, closed when it is released; `try_clone` makes a second
// owner of the same connection. The addresses are anything `ToSocketAddrs` takes
// ("vrel/system/net/to_socket_addrs.h"); over several addresses, `connect` and `bind` try each
// in order and report the last failure. A listener binds with SO_REUSEADDR and listens with a
// backlog of 128.
//
// Blocking: `connect`, `accept`, reads and writes block as the socket does: forever by
// default, up to the read and write time-outs when set (then `WouldBlock` on this host), not
// at all after `set_nonblocking(true)`. `connect_timeout` waits at most its time-out. A
// text address with a host name blocks in the resolver.
//
// A stream is an `io::Read` and an `io::Write` (reads with recv, writes with send, vectored
// forms with at most 1024 slices; `flush` does nothing), and reads and writes also work
// through a const reference, so that one thread can read while another writes. Writing to a
// connection whose peer has gone fails with `BrokenPipe` and never raises SIGPIPE. Nothing is
// locked: concurrent calls go straight to the platform. Every failure is an `io::Error`.
//
// Debug: TcpStream { addr: .., peer: .., fd: .. }, TcpListener { addr: .., fd: .. },
// Incoming { listener: .. }; fields whose query fails are left out.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/write.h"
#include "vrel/system/net/internal/socket_common.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/shutdown.h"
#include "vrel/system/net/socket_addr.h"
#include "vrel/system/net/to_socket_addrs.h"
#include "vrel/system/sys/unix/net.h"

#include <utility>

namespace vrel::net {

class VREL_API TcpStream final : public io::Read,
                                 public io::Write,
                                 public net_internal::SocketState<TcpStream>,
                                 public net_internal::SocketTimeouts<TcpStream> {
 public:
  // Connects to the first address of `addr` that accepts.
  template <class A>
  static io::Result<TcpStream> connect(const A& addr) {
    return net_internal::each_addr(addr, [](const SocketAddr& a) { return connect_addr(a); });
  }
  static io::Result<TcpStream> connect_addr(const SocketAddr& addr);
  // Connects within `timeout`: a refused connection is the refusal, running out of time is
  // TimedOut "connection timed out", and a zero time-out InvalidInput "cannot set a 0
  // duration timeout".
  static io::Result<TcpStream> connect_timeout(const SocketAddr& addr, time::Duration timeout);

  TcpStream(TcpStream&&) noexcept = default;
  TcpStream& operator=(TcpStream&&) noexcept = default;

  io::Result<SocketAddr> peer_addr() const { return inner_.peer_addr(); }
  io::Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
  io::Result<Unit> shutdown(Shutdown how) const { return inner_.shutdown(how); }
  io::Result<TcpStream> try_clone() const;


  // The next bytes without taking them.
  io::Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }

  io::Result<Unit> set_nodelay(bool on) const { return inner_.set_nodelay(on); }
  io::Result<bool> nodelay() const { return inner_.nodelay(); }
  io::Result<Unit> set_ttl(u32 ttl) const { return inner_.set_ttl(ttl); }
  io::Result<u32> ttl() const { return inner_.ttl(); }

  // io::Read.
  io::Result<usize> read(SliceMut<u8> buf) override { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  // io::Write.
  io::Result<usize> write(Slice<u8> buf) override { return inner_.send(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }
  // The same through a const reference.
  io::Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
  io::Result<usize> write(Slice<u8> buf) const { return inner_.send(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const { return inner_.write_vectored(bufs); }
  io::Result<Unit> flush() const { return Ok(); }

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static TcpStream from_inner(sys::unix::net::Socket s) noexcept { return TcpStream(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit TcpStream(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

class Incoming;

class VREL_API TcpListener : public net_internal::SocketState<TcpListener> {
 public:
  using trivially_relocatable = void;

  // Binds to the first address of `addr` that can be bound, and listens.
  template <class A>
  static io::Result<TcpListener> bind(const A& addr) {
    return net_internal::each_addr(addr, [](const SocketAddr& a) { return bind_addr(a); });
  }
  static io::Result<TcpListener> bind_addr(const SocketAddr& addr);

  TcpListener(TcpListener&&) noexcept = default;
  TcpListener& operator=(TcpListener&&) noexcept = default;

  io::Result<SocketAddr> local_addr() const { return inner_.socket_addr(); }
  io::Result<TcpListener> try_clone() const;
  // The next connection and its peer's address (blocks until one comes).
  io::Result<std::pair<TcpStream, SocketAddr>> accept() const;
  // The connections, one accept per step, without end.
  Incoming incoming() const noexcept;

  io::Result<Unit> set_ttl(u32 ttl) const { return inner_.set_ttl(ttl); }
  io::Result<u32> ttl() const { return inner_.ttl(); }
  io::Result<Unit> set_only_v6(bool on) const { return inner_.set_only_v6(on); }
  io::Result<bool> only_v6() const { return inner_.only_v6(); }

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static TcpListener from_inner(sys::unix::net::Socket s) noexcept { return TcpListener(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit TcpListener(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

// A listener's connections: each step accepts one (the stream, or the error of that accept).
// Borrows the listener, which must outlive it. It never ends; its size hint is (0, none).
class VREL_API Incoming {
 public:
  explicit Incoming(const TcpListener& l) noexcept : listener_(&l) {}

  Option<io::Result<TcpStream>> next() const;
  std::pair<usize, Option<usize>> size_hint() const noexcept { return {0, None}; }
  const TcpListener& listener() const noexcept { return *listener_; }

  // Range-for: each element is the result of one accept, made when the iterator advances.
  class Iter {
   public:
    explicit Iter(const TcpListener* l) : listener_(l), current_(accept_one(l)) {}
    io::Result<TcpStream>& operator*() noexcept { return current_; }
    Iter& operator++() {
      current_ = accept_one(listener_);
      return *this;
    }
    bool operator!=(const Incoming&) const noexcept { return true; }

    static io::Result<TcpStream> accept_one(const TcpListener* l);

   private:
    const TcpListener* listener_;
    io::Result<TcpStream> current_;
  };
  Iter begin() const { return Iter(listener_); }
  const Incoming& end() const noexcept { return *this; }

 private:
  const TcpListener* listener_;
};

inline Incoming TcpListener::incoming() const noexcept { return Incoming(*this); }

}  // namespace vrel::net

namespace vrel {
template <>
struct fmt::Debug<net::TcpStream> {
  VREL_API static fmt::Result fmt(const net::TcpStream& s, fmt::Formatter& f);
};
template <>
struct fmt::Debug<net::TcpListener> {
  VREL_API static fmt::Result fmt(const net::TcpListener& l, fmt::Formatter& f);
};
template <>
struct fmt::Debug<net::Incoming> {
  VREL_API static fmt::Result fmt(const net::Incoming& i, fmt::Formatter& f);
};
}  // namespace vrel
