/*
 * Fills buffers with random bytes through a weakly looked-up `getentropy`, or through a device
 * read when that lookup gives null; the hashing keys are cut from the same fill, so they share its
 * panics.
 */
#include "vrel/system/sys/unix/rand.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/slice/slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/sys/unix/os.h"

#include <cstring>
#include <fcntl.h>

namespace vrel::sys::unix::rand {

namespace {
// The largest request `getentropy` accepts.
constexpr usize GETENTROPY_MAX = 256;

constinit weak::Weak<int(void*, usize)> GETENTROPY("getentropy");

VREL_COLD void fill_from_device(u8* buf, usize len) {
  const int raw = cvt_r([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); }).expect("failed to open /dev/urandom");
  const FileDesc fd = FileDesc::new_(raw);
  io::io_internal::read_exact(fd, SliceMut<u8>(buf, len)).expect("failed to read /dev/urandom");
}
}  // namespace

}  // namespace vrel::sys::unix::rand

namespace vrel::sys::unix::unix_internal {
// `GETENTROPY` has internal linkage, so other files reach it through this reference, which is the
// very object `fill_bytes` consults.
weak::Weak<int(void*, usize)>& getentropy_symbol() noexcept { return rand::GETENTROPY; }
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::rand {

void fill_bytes(u8* buf, usize len) {
  int (*const getentropy)(void*, usize) = GETENTROPY.get();
  if (getentropy == nullptr) return fill_from_device(buf, len);
  // A `len` of 600 takes requests of 256, 256 and 88 bytes; a `len` of 0 makes none.
  for (usize done = 0; done < len;) {
    const usize n = len - done < GETENTROPY_MAX ? len - done : GETENTROPY_MAX;
    if (getentropy(buf + done, n) == -1) VREL_PANIC("unexpected getentropy error: {}", os::errno_());
    // `getentropy` fills the whole request or fails, so there is no short count to handle.
    done += n;
  }
}

Keys hashmap_random_keys() {
  u8 bytes[16];
  fill_bytes(bytes, sizeof bytes);
  Keys k;
  // Copying avoids reading `bytes` as a `u64`, for which it may be misaligned.
  std::memcpy(&k.k0, bytes, 8);
  std::memcpy(&k.k1, bytes + 8, 8);
  return k;
}

}  // namespace vrel::sys::unix::rand
