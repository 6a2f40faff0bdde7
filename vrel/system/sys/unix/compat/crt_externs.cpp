#include "vrel/system/sys/unix/compat/crt_externs.h"

#include "vrel/alloc/vec.h"
#include "vrel/system/ffi/c_str.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

extern char** environ;

namespace {

int ARGC = 0;
char** ARGV = nullptr;
pthread_once_t READ_ONCE = PTHREAD_ONCE_INIT;
bool RECORDED = false;

// The host keeps no accessor for the command line: it is read back from /proc/self/cmdline,
// where each argument ends in a NUL.
void read_cmdline() noexcept {
  if (RECORDED) return;
  static constexpr vrel::CStr CMDLINE = vrel::CStr::from_literal("/proc/self/cmdline");
  int fd;
  do fd = ::open(CMDLINE.as_ptr(), O_RDONLY | O_CLOEXEC);
  while (fd == -1 && errno == EINTR);
  if (fd == -1) return;
  vrel::Vec<vrel::u8> bytes = vrel::Vec<vrel::u8>::with_capacity(4096);
  for (;;) {
    if (bytes.len() == bytes.capacity()) bytes.reserve(1);
    const ssize_t n = ::read(fd, bytes.as_mut_ptr() + bytes.len(), bytes.capacity() - bytes.len());
    if (n == -1 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.set_len(bytes.len() + static_cast<vrel::usize>(n));
  }
  ::close(fd);
  // A last argument without its NUL (the records were changed under us) still counts whole.
  if (!bytes.is_empty() && bytes[bytes.len() - 1] != 0) bytes.push(0);

  vrel::Vec<char*> argv;
  char* base = reinterpret_cast<char*>(bytes.as_mut_ptr());
  for (vrel::usize start = 0, i = 0; i < bytes.len(); ++i) {
    if (bytes[i] != 0) continue;
    argv.push(base + start);
    start = i + 1;
  }
  const int argc = static_cast<int>(argv.len());
  argv.push(nullptr);
  // Both blocks live as long as the process: the pointers handed out stay valid.
  (void)bytes.leak();
  ARGV = argv.leak().as_mut_ptr();
  ARGC = argc;
}

void ensure_args() noexcept {
  if (!RECORDED) (void)::pthread_once(&READ_ONCE, read_cmdline);
}

}  // namespace

namespace vrel::sys::unix::compat {

void record_args(int argc, char** argv) noexcept {
  if (argv == nullptr || argc < 0) return;
  ARGC = argc;
  ARGV = argv;
  RECORDED = true;
}

}  // namespace vrel::sys::unix::compat

int* _NSGetArgc() noexcept {
  ensure_args();
  return &ARGC;
}

char*** _NSGetArgv() noexcept {
  ensure_args();
  return &ARGV;
}

// The host's C library keeps the environment array in `environ`.
char*** _NSGetEnviron() noexcept { return &environ; }
