#include "vrel/system/sys/unix/process/pipe.h"

#include "vrel/system/sys/unix/cvt.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vrel::sys::unix::process {

io::Result<PipePair> anon_pipe() {
  // Made close-on-exec by the call itself: with `pipe` and a later FIOCLEX, a fork on another
  // thread between the two could leak both ends into that child.
  int fds[2];
  VREL_TRY(cvt(::pipe2(fds, O_CLOEXEC)));
  return Ok(PipePair{AnonPipe(FileDesc::new_(fds[0])), AnonPipe(FileDesc::new_(fds[1]))});
}

namespace {

// One round of draining a non-blocking pipe: true at its end, false when it has nothing more
// for now.
io::Result<bool> drain(const AnonPipe& p, Vec<u8>& into) {
  io::Result<usize> r = p.read_to_end(into);
  if (r.is_ok()) return Ok(true);
  io::Error e = std::move(r).unwrap_err_unchecked();
  if (e.raw_os_error() == Option<i32>(EAGAIN)) return Ok(false);
  return Err(std::move(e));
}

// The other pipe once the first has ended: no more waiting on two, block on it to its end.
io::Result<Unit> finish(const AnonPipe& p, Vec<u8>& into) {
  VREL_TRY(p.fd().set_nonblocking(false));
  VREL_TRY(p.read_to_end(into));
  return Ok();
}

}  // namespace

io::Result<Unit> read2(AnonPipe p1, Vec<u8>& v1, AnonPipe p2, Vec<u8>& v2) {
  VREL_TRY(p1.fd().set_nonblocking(true));
  VREL_TRY(p2.fd().set_nonblocking(true));

  ::pollfd fds[2] = {{p1.raw(), POLLIN, 0}, {p2.raw(), POLLIN, 0}};
  for (;;) {
    VREL_TRY(cvt_r([&] { return ::poll(fds, 2, -1); }));
    // Any event counts: a closed writer shows as POLLHUP, and the read then sees the end.
    if (fds[0].revents != 0 && VREL_TRY(drain(p1, v1))) return finish(p2, v2);
    if (fds[1].revents != 0 && VREL_TRY(drain(p2, v2))) return finish(p1, v1);
  }
}

}  // namespace vrel::sys::unix::process
