// The calls that every socket type of the module offers alike, as bases that reach the socket
// through the owner's `as_inner()`.
//
//   class TcpStream : ..., public net_internal::SocketState<TcpStream>, public net_internal::SocketTimeouts<TcpStream>
//   stream.set_read_timeout(Some(Duration::from_millis(50)));
//
// Both are empty: they add no storage to the types that use them.
#pragma once

#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/time/duration.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/net.h"

namespace vrel::net_internal {

template <class Self>
class SocketState {
 public:
  // FIONBIO: calls that would block fail with `WouldBlock` instead.
  io::Result<Unit> set_nonblocking(bool nonblocking) const { return socket().set_nonblocking(nonblocking); }
  // The pending error, cleared by reading it; none when there is none.
  io::Result<Option<io::Error>> take_error() const { return socket().take_error(); }

 private:
  const sys::unix::net::Socket& socket() const noexcept { return static_cast<const Self&>(*this).as_inner(); }
};

template <class Self>
class SocketTimeouts {
 public:
  // None: block without limit. A zero duration is InvalidInput "cannot set a 0 duration
  // timeout" (the previous time-out stays); below a microsecond counts as one.
  io::Result<Unit> set_read_timeout(Option<time::Duration> dur) const {
    return socket().set_timeout(dur, sys::unix::net::Direction::Read);
  }
  io::Result<Unit> set_write_timeout(Option<time::Duration> dur) const {
    return socket().set_timeout(dur, sys::unix::net::Direction::Write);
  }
  io::Result<Option<time::Duration>> read_timeout() const { return socket().timeout(sys::unix::net::Direction::Read); }
  io::Result<Option<time::Duration>> write_timeout() const { return socket().timeout(sys::unix::net::Direction::Write); }

 private:
  const sys::unix::net::Socket& socket() const noexcept { return static_cast<const Self&>(*this).as_inner(); }
};

}  // namespace vrel::net_internal
