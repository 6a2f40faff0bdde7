#include "vrel/system/sys/unix/os.h"

#include "vrel/core/panicking.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/sys/unix/compat/strerror.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace vrel::sys::unix {

void abort_internal() noexcept { ::abort(); }

io::ErrorKind decode_error_kind(i32 errnum) noexcept {
  using io::ErrorKind;
  switch (errnum) {
    case EPERM:
    case EACCES: return ErrorKind::PermissionDenied;
    case ENOENT: return ErrorKind::NotFound;
    case EINTR: return ErrorKind::Interrupted;
    case EEXIST: return ErrorKind::AlreadyExists;
    case EINVAL: return ErrorKind::InvalidInput;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EAGAIN: return ErrorKind::WouldBlock;  // (EWOULDBLOCK is the same number here)
    case EADDRINUSE: return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
    case ECONNABORTED: return ErrorKind::ConnectionAborted;
    case ECONNRESET: return ErrorKind::ConnectionReset;
    case ENOTCONN: return ErrorKind::NotConnected;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    default: return ErrorKind::Other;
  }
}
static_assert(EAGAIN == EWOULDBLOCK, "decode_error_kind needs a case for EWOULDBLOCK on this host");

namespace os {

i32 errno_() noexcept { return errno; }
void set_errno(i32 value) noexcept { errno = value; }

String message_from_buffer(const u8* buf, usize cap) {
  usize n = 0;
  while (n < cap && buf[n] != 0) ++n;
  Slice<u8> bytes(buf, n);
  if (VREL_LIKELY(str::from_utf8(bytes).is_ok())) return String::from(Str::from_utf8_unchecked(buf, n));
  // A message in another character set: keep what is readable.
  String out = String::with_capacity(n);
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(bytes).chunks()) {
    out.push_str(c.valid);
    if (!c.broken.is_empty()) out.push(U'\uFFFD');
  }
  return out;
}

String error_string(i32 code) {
  char buf[128];
  buf[0] = 0;
  if (compat::strerror_r(code, buf, sizeof buf) < 0) panicking::panic("strerror_r failure", Location{});
  return message_from_buffer(reinterpret_cast<const u8*>(buf), sizeof buf);
}

}  // namespace os

}  // namespace vrel::sys::unix
