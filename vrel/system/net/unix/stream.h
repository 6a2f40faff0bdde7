// `UnixStream`: a connected local-domain stream socket.
//
//   auto s = VREL_TRY(vrel::net::unix::UnixStream::connect(path));   // or UnixStream::pair()
//   VREL_TRY(s.write_all(request));   VREL_TRY(s.read_to_end(reply));
//
// Owns one socket descriptor, closed when it is released (the socket file of a listener is
// not removed). An `io::Read` (recv) and an `io::Write` (the descriptor write, at most
// 2147483646 bytes a call; vectored forms with at most 1024 slices; `flush` does nothing);
// reads and writes also work through a const reference. A stream made by `connect` fails
// writes to a vanished peer with `BrokenPipe` instead of raising SIGPIPE; the two ends of a
// `pair` do not have that protection (as with the platform's socket pairs). Calls block as the
// socket does: forever by default, up to a time-out when set (then `WouldBlock` on this host),
// not at all when non-blocking. Paths: see "vrel/system/net/unix/addr.h". Nothing is locked.
//
// Debug: UnixStream { fd: .., local: .., peer: .. }, fields whose query fails left out.
#pragma once

#include "vrel/core/fmt/pair.h"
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
#include "vrel/system/net/shutdown.h"
#include "vrel/system/net/unix/addr.h"
#include "vrel/system/net/unix/path.h"
#include "vrel/system/net/unix/ucred.h"
#include "vrel/system/sys/unix/net.h"

#include <utility>

namespace vrel::net::unix {

class VREL_API UnixStream final : public io::Read,
                                  public io::Write,
                                  public net_internal::SocketState<UnixStream>,
                                  public net_internal::SocketTimeouts<UnixStream> {
 public:
  static io::Result<UnixStream> connect(const UnixPath& path);
  // Two connected, unnamed ends.
  static io::Result<std::pair<UnixStream, UnixStream>> pair();

  UnixStream(UnixStream&&) noexcept = default;
  UnixStream& operator=(UnixStream&&) noexcept = default;

  io::Result<SocketAddr> local_addr() const;
  io::Result<SocketAddr> peer_addr() const;
  io::Result<UCred> peer_cred() const;
  io::Result<UnixStream> try_clone() const;
  io::Result<Unit> shutdown(Shutdown how) const { return inner_.shutdown(how); }
  io::Result<usize> peek(SliceMut<u8> buf) const { return inner_.peek(buf); }


  // io::Read.
  io::Result<usize> read(SliceMut<u8> buf) override { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  // io::Write.
  io::Result<usize> write(Slice<u8> buf) override { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
  bool is_write_vectored() const override { return true; }
  io::Result<Unit> flush() override { return Ok(); }
  // The same through a const reference.
  io::Result<usize> read(SliceMut<u8> buf) const { return inner_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const { return inner_.read_vectored(bufs); }
  io::Result<usize> write(Slice<u8> buf) const { return inner_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const { return inner_.write_vectored(bufs); }
  io::Result<Unit> flush() const { return Ok(); }

  const sys::unix::net::Socket& as_inner() const noexcept { return inner_; }
  sys::unix::net::Socket into_inner() && noexcept { return std::move(inner_); }
  static UnixStream from_inner(sys::unix::net::Socket s) noexcept { return UnixStream(std::move(s)); }
  i32 as_raw_fd() const noexcept { return inner_.raw(); }

 private:
  explicit UnixStream(sys::unix::net::Socket s) noexcept : inner_(std::move(s)) {}

  sys::unix::net::Socket inner_;
};

}  // namespace vrel::net::unix

namespace vrel {
template <>
struct fmt::Debug<net::unix::UnixStream> {
  VREL_API static fmt::Result fmt(const net::unix::UnixStream& s, fmt::Formatter& f);
};
}  // namespace vrel
