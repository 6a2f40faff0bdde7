/*
 * Wraps the C library's process calls, turning their raw pointers and error numbers into owned
 * strings, options and `io::Result`s. Text going in passes a NUL check before the platform sees
 * it, so a name or path cannot be cut short. Reads and changes of the environment then take one
 * shared lock, and what they read is copied out before the guard goes. `home_dir` and `temp_dir`
 * are built on `getenv` and so take that lock too, while the other directory calls do not. Calls
 * whose answer has no known size retry with a larger buffer.
 */
#include "vrel/system/sys/unix/os.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/panicking.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/memchr.h"
#include "vrel/system/sys/unix/compat/crt_externs.h"
#include "vrel/system/sys/unix/compat/dyld.h"
#include "vrel/system/sys/unix/compat/strerror.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/mutex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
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
// The switch has only the `EAGAIN` case, since a second label of equal value would not compile.
// Where the two numbers differ, `EWOULDBLOCK` would silently become `Other`, so the build stops
// here instead.
static_assert(EAGAIN == EWOULDBLOCK, "decode_error_kind needs a case for EWOULDBLOCK on this host");

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::os {

i32 errno_() noexcept { return errno; }
void set_errno(i32 value) noexcept { errno = value; }

String message_from_buffer(const u8* buf, usize cap) {
  // The scan is bounded by `cap`, so a message that fills the buffer without a NUL is taken whole
  // rather than read past its end.
  usize n = 0;
  while (n < cap && buf[n] != 0) ++n;
  Slice<u8> bytes(buf, n);
  if (VREL_LIKELY(str::from_utf8(bytes).is_ok())) return String::from(Str::from_utf8_unchecked(buf, n));
  // A message in another character set: keep what is readable.
  String out = String::with_capacity(n);
  // Each chunk is a readable run followed by the broken bytes after it, which may be none. The
  // bytes 'a', 0xE9, 'b' give "a" with E9 broken, then "b" with nothing broken, so the result is
  // "a", U+FFFD, "b".
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(bytes).chunks()) {
    out.push_str(c.valid);
    if (!c.broken.is_empty()) out.push(U'\uFFFD');
  }
  return out;
}

String error_string(i32 code) {
  char buf[128];
  // An empty string to start with, so that a call that writes nothing leaves an empty message and
  // not stray stack bytes.
  buf[0] = 0;
  // Only a negative result panics. A positive one goes on with whatever text is in the buffer.
  if (compat::strerror_r(code, buf, sizeof buf) < 0) panicking::panic("strerror_r failure", Location{});
  return message_from_buffer(reinterpret_cast<const u8*>(buf), sizeof buf);
}

// ---- the environment ----------------------------------------------------------------------

namespace {

// ENV_LOCK: held around every read and every change of the environment.
constinit Mutex ENV_LOCK;

// Copies up to the NUL, which is left out. The caller must keep `s` valid meanwhile: by holding
// the environment lock, or by keeping alive the buffer it points into.
OsString copy_c_string(const char* s) {
  return OsString::from_vec(Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s))));
}

// What a platform string holding a NUL byte becomes.
io::Error nul_in_text() { return NulError(0, Vec<u8>()).into_io_error(); }

io::Result<CString> to_c_string(OsStr s) {
  Result<CString, NulError> c = CString::new_(s.as_bytes());
  if (c.is_err()) return Err(c.unwrap_err_unchecked().into_io_error());
  return Ok(std::move(c).unwrap_unchecked());
}

}  // namespace

EnvLockGuard::~EnvLockGuard() { ENV_LOCK.unlock(); }

// The guard cannot be copied and is built directly in the caller's variable, so each lock is
// matched by exactly one unlock.
EnvLockGuard env_lock() {
  ENV_LOCK.lock();
  return EnvLockGuard();
}

namespace {

// The value under the lock, `key` already NUL-terminated.
Option<OsString> getenv_c(const char* key) {
  // Declared first so that it is destroyed last: the value is copied into the result before the
  // lock opens. Another thread's `setenv` could otherwise free or overwrite the bytes behind `v`.
  EnvLockGuard g = env_lock();
  const char* v = ::getenv(key);
  if (v == nullptr) return None;
  return copy_c_string(v);
}

[[gnu::noinline]] VREL_COLD io::Result<Option<OsString>> getenv_long(OsStr key) {
  CString k = VREL_TRY(to_c_string(key));
  return Ok(getenv_c(k.as_ptr()));
}

}  // namespace

io::Result<Option<OsString>> getenv(OsStr key) {
  // Names are short: a buffer on the stack spares the heap block of a `CString`. The check is
  // the same either way: a NUL anywhere fails, nothing is cut short.
  constexpr usize STACK_NAME = 384;
  // The terminating NUL needs a place too: a name of 383 bytes fills the buffer exactly, with its
  // NUL at index 383, and one of 384 takes the heap path.
  if (VREL_UNLIKELY(key.len() >= STACK_NAME)) return getenv_long(key);
  char buf[STACK_NAME];
  const u8* k = key.data();
  u8 no_nul = 1;
  for (usize i = 0; i < key.len(); ++i) {
    buf[i] = static_cast<char>(k[i]);
    // Gathers the check without leaving the loop: one zero byte turns `no_nul` to 0 and it stays
    // 0.
    no_nul &= static_cast<u8>(k[i] != 0);
  }
  buf[key.len()] = 0;
  if (VREL_UNLIKELY(!no_nul)) return Err(nul_in_text());
  return Ok(getenv_c(buf));
}

io::Result<Unit> setenv(OsStr key, OsStr value) {
  // Both conversions come before the lock, so a NUL fails without waiting and the lock is not held
  // while they allocate.
  CString k = VREL_TRY(to_c_string(key));
  CString v = VREL_TRY(to_c_string(value));
  EnvLockGuard g = env_lock();
  // The last argument, 1, replaces an existing value. On failure the early return still unlocks,
  // through the guard.
  VREL_TRY(cvt(::setenv(k.as_ptr(), v.as_ptr(), 1)));
  return Ok();
}

io::Result<Unit> unsetenv(OsStr key) {
  CString k = VREL_TRY(to_c_string(key));
  EnvLockGuard g = env_lock();
  VREL_TRY(cvt(::unsetenv(k.as_ptr())));
  return Ok();
}

Vec<EnvEntry> env() {
  Vec<EnvEntry> out;
  EnvLockGuard g = env_lock();
  // The array's address is fetched under the lock, because adding a variable can move the whole
  // array.
  char** const environ_ = *_NSGetEnviron();
  if (environ_ == nullptr) return out;
  for (char** e = environ_; *e != nullptr; ++e) {
    Slice<u8> entry(reinterpret_cast<const u8*>(*e), std::strlen(*e));
    if (entry.is_empty()) continue;
    // The first byte belongs to the name even when it is "=".
    Option<usize> eq = memchr::memchr('=', entry.slice_unchecked(1, entry.len()));
    if (eq.is_none()) continue;
    // `eq` counts from the second byte, so one is added to get the index in `entry`. For "=A=b"
    // the search runs over "A=b" and finds 1; `at` is 2, the name "=A" and the value "b".
    const usize at = *eq + 1;
    out.push(EnvEntry{OsString::from_vec(Vec<u8>::from_slice(entry.slice_unchecked(0, at))),
                      OsString::from_vec(Vec<u8>::from_slice(entry.slice_unchecked(at + 1, entry.len())))});
  }
  return out;
}

// ---- directories and the executable -------------------------------------------------------

io::Result<OsString> getcwd() {
  Vec<u8> buf = Vec<u8>::with_capacity(512);
  for (;;) {
    if (::getcwd(reinterpret_cast<char*>(buf.as_mut_ptr()), buf.capacity()) != nullptr) {
      buf.set_len(std::strlen(reinterpret_cast<const char*>(buf.as_ptr())));
      buf.shrink_to_fit();
      return Ok(OsString::from_vec(std::move(buf)));
    }
    // Taken straight after the failed call, before anything else can change `errno`. Only ERANGE,
    // a buffer too small, is retried: 512, 1024, 2048 and so on.
    io::Error e = io::Error::last_os_error();
    if (e.raw_os_error() != Option<i32>(ERANGE)) return Err(std::move(e));
    // (Nothing in the buffer is worth keeping: a new one of twice the size.)
    buf = Vec<u8>::with_capacity(buf.capacity() * 2);
  }
}

io::Result<Unit> chdir(OsStr path) {
  CString p = VREL_TRY(to_c_string(path));
  VREL_TRY(cvt(::chdir(p.as_ptr())));
  return Ok();
}

io::Result<OsString> current_exe() {
  // With a size of 0 the first call cannot succeed; it only stores the size needed, which the
  // second call then gets as its buffer.
  u32 size = 0;
  (void)_NSGetExecutablePath(nullptr, &size);
  if (size == 0) return Err(io::Error::last_os_error());
  Vec<u8> buf = Vec<u8>::with_capacity(size);
  if (_NSGetExecutablePath(reinterpret_cast<char*>(buf.as_mut_ptr()), &size) != 0)
    return Err(io::Error::last_os_error());
  // The path ends at its NUL (which is the buffer's last byte unless the path got shorter
  // between the two calls).
  Option<usize> nul = memchr::memchr(0, Slice<u8>(buf.as_ptr(), buf.capacity()));
  buf.set_len(nul.is_some() ? *nul : buf.capacity());
  return Ok(OsString::from_vec(std::move(buf)));
}

Option<OsString> home_dir() {
  io::Result<Option<OsString>> home = getenv("HOME");
  if (home.is_ok() && home.unwrap_unchecked().is_some()) return std::move(home).unwrap_unchecked();

  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // A negative hint means the platform states no size, so 512 is the starting guess.
  usize size = hint < 0 ? 512 : static_cast<usize>(hint);
  for (;;) {
    Vec<u8> buf = Vec<u8>::with_capacity(size);
    struct passwd entry;
    struct passwd* result = nullptr;
    // Returns its error number directly rather than through `errno`. Success with a null `result`
    // means that the user has no entry.
    const int r = ::getpwuid_r(::getuid(), &entry, reinterpret_cast<char*>(buf.as_mut_ptr()), buf.capacity(), &result);
    // An entry larger than the size the platform suggests is not a missing entry.
    if (r == ERANGE) {
      size *= 2;
      continue;
    }
    if (r != 0 || result == nullptr || entry.pw_dir == nullptr) return None;
    // `pw_dir` points into `buf`, which ends with this pass of the loop, so the text must be
    // copied here.
    return copy_c_string(entry.pw_dir);
  }
}

OsString temp_dir() {
  io::Result<Option<OsString>> dir = getenv("TMPDIR");
  if (dir.is_ok() && dir.unwrap_unchecked().is_some()) return *std::move(dir).unwrap_unchecked();
  return OsString::from(OsStr("/tmp"));
}

// The caller's local objects are not destroyed, so an `EnvLockGuard` held here stays locked while
// the exit handlers run, and a handler that uses this module's environment calls would wait
// forever.
void exit(i32 code) { ::exit(code); }

}  // namespace vrel::sys::unix::os

vrel::fmt::Result vrel::fmt::Debug<vrel::sys::unix::os::JoinPathsError>::fmt(const sys::unix::os::JoinPathsError&,
                                                                             fmt::Formatter& f) {
  return f.write_str("JoinPathsError");
}
