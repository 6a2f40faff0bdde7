// `UnixListener`: a local-domain stream socket bound to a path and listening, and its
// `Incoming` connections.
//
//   auto l = VREL_TRY(vrel::net::unix::UnixListener::bind(path));
//   for (auto& s : l.incoming()) { if (s.is_ok()) serve(s.unwrap()); }
//
// Binding creates the socket file, which stays when the listener is released (remove it
// yourself); a path that exists already is `AddrInUse`. Listens with a backlog of 128.
// `accept` blocks until a connection comes (unless non-blocking). Accepted streams fail writes
// to a vanished peer instead of raising SIGPIPE, as the listener does. Paths: see
// "vrel/system/net/unix/addr.h". Debug: UnixListener { fd: .., local: .. }.
#pragma once

#include "vrel/core/fmt/pair.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/net/internal/socket_common.h"
#include "vrel/system/net/unix/addr.h"
#include "vrel/system/net/unix/path.h"
#include "vrel/system/net/unix/stream.h"
#include "vrel/system/sys/unix/net.h"

#include <limits>
#include <utility>

namespace vrel::net::unix {

class Incoming;

class VREL_API UnixListener : public net_internal::SocketState<UnixListener> {
 public:
  using trivially_relocatable = void;

  static io::Result<UnixListener> bind(const UnixPath& path);

  UnixListener(UnixListener&&) noexcept = default;
  UnixListener& operator=(UnixListener&&) noexcept = default;

  // The next connection and its peer's address (usually unnamed).
  io::Result<std::pair<UnixStream, SocketAddr>> accept() const;
  io::Result<SocketAddr> local_addr() const;
  io::Result<UnixListener> try_clone() const;
  // The connections, one accept per step, without end.
  Incoming incoming() const noexcept;

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static UnixListener from_inner(sys::unix::net::Socket s) noexcept { return UnixListener(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit UnixListener(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

// A listener's connections: each step accepts one. Borrows the listener, which must outlive
// it. It never ends, and says so: its size hint is (the largest machine word, none).
class VREL_API Incoming {
 public:
  explicit Incoming(const UnixListener& l) noexcept : listener_(&l) {}

  Option<io::Result<UnixStream>> next() const;
  std::pair<usize, Option<usize>> size_hint() const noexcept { return {std::numeric_limits<usize>::max(), None}; }
  const UnixListener& listener() const noexcept { return *listener_; }

  class Iter {
   public:
    explicit Iter(const UnixListener* l) : listener_(l), current_(accept_one(l)) {}
    io::Result<UnixStream>& operator*() noexcept { return current_; }
    Iter& operator++() {
      current_ = accept_one(listener_);
      return *this;
    }
    bool operator!=(const Incoming&) const noexcept { return true; }

    static io::Result<UnixStream> accept_one(const UnixListener* l);

   private:
    const UnixListener* listener_;
    io::Result<UnixStream> current_;
  };
  Iter begin() const { return Iter(listener_); }
  const Incoming& end() const noexcept { return *this; }

 private:
  const UnixListener* listener_;
};

inline Incoming UnixListener::incoming() const noexcept { return Incoming(*this); }

}  // namespace vrel::net::unix

namespace vrel {
template <>
struct fmt::Debug<net::unix::UnixListener> {
  VREL_API static fmt::Result fmt(const net::unix::UnixListener& l, fmt::Formatter& f);
};
template <>
struct fmt::Debug<net::unix::Incoming> {
  VREL_API static fmt::Result fmt(const net::unix::Incoming& i, fmt::Formatter& f);
};
}  // namespace vrel
