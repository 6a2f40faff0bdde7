// Process-level primitives of the platform layer: the abort and exit paths, the per-thread
// error number with its message and category, the process environment under its lock, the
// working directory, the executable's path and the home and temporary directories.
//
//   vrel::i32 code = vrel::sys::unix::os::errno_();
//   vrel::io::Result<vrel::Option<vrel::OsString>> v = vrel::sys::unix::os::getenv("HOME");
//
// (`errno` is a macro of the platform's C interface, so the read is spelled `errno_`.)
//
// The environment: every read (`getenv`, `env`) and every change (`setenv`, `unsetenv`) holds
// the environment lock, and values are copied before it is
// released, so no caller ever keeps a pointer into the platform's environment. Code that must
// keep the environment still for a while (starting a process) holds `env_lock()`. Names and
// values are platform strings; one that holds a NUL byte fails with `InvalidInput` "data
// provided contains a nul byte" before any platform call, and nothing is ever shortened.
// The working directory, the executable's path and the user database are read without the
// lock; they block only as long as the platform takes to answer.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/error_kind.h"

#include <utility>

namespace vrel::sys::unix {

// Ends the process at once with SIGABRT: no clean-up, no flushing.
[[noreturn]] VREL_API void abort_internal() noexcept;

// The category of a platform error number; `Other` for every number without one (and 0).
VREL_API io::ErrorKind decode_error_kind(i32 errnum) noexcept;

}  // namespace vrel::sys::unix

namespace vrel::sys::unix::os {

// The calling thread's `errno`.
VREL_API i32 errno_() noexcept;
// Sets the calling thread's `errno`.
VREL_API void set_errno(i32 value) noexcept;

// The platform message for error number `code`, read with `strerror_r` into a 128-byte
// buffer. Panics with "strerror_r failure" when the call fails outright. A message that is
// not UTF-8 (possible under a locale with another character set) is decoded with U+FFFD for
// each broken sequence.
VREL_API String error_string(i32 code);

// The message text from a buffer filled by `strerror_r`: the bytes up to the first NUL (or
// all of them), lossily decoded.
VREL_API String message_from_buffer(const u8* buf, usize cap);

// ---- the environment ----------------------------------------------------------------------

// The environment lock, held until the guard is dropped: the environment does not change
// meanwhile. Not reentrant: the holder must not read or change the environment through this
// module (it would wait for itself).
class [[nodiscard]] EnvLockGuard {
 public:
  EnvLockGuard(const EnvLockGuard&) = delete;
  EnvLockGuard& operator=(const EnvLockGuard&) = delete;
  VREL_API ~EnvLockGuard();

 private:
  friend EnvLockGuard env_lock();
  EnvLockGuard() noexcept = default;
};
VREL_API EnvLockGuard env_lock();

// The value of `key`, copied; nothing when it is not set.
VREL_API io::Result<Option<OsString>> getenv(OsStr key);
// Sets or replaces `key`. The platform refuses an empty name and one containing "=" (EINVAL).
VREL_API io::Result<Unit> setenv(OsStr key, OsStr value);
VREL_API io::Result<Unit> unsetenv(OsStr key);

struct EnvEntry {
  OsString name;
  OsString value;
};
// A copy of every entry: the name is what precedes the first "=" after the entry's first byte
// (so a name may begin with "="), the value what follows it. Empty entries and entries without
// such a "=" are left out.
VREL_API Vec<EnvEntry> env();

// The separator of search paths (PATH and the like), and the refusal to join a piece that
// holds it.
inline constexpr u8 PATH_SEPARATOR = ':';
struct JoinPathsError {
  constexpr bool operator==(const JoinPathsError&) const noexcept = default;
};

// ---- directories and the executable -------------------------------------------------------

// The working directory, read into a buffer of 512 bytes that grows until it fits.
VREL_API io::Result<OsString> getcwd();
VREL_API io::Result<Unit> chdir(OsStr path);
// The executable's path as the platform reports it (not resolved through links).
VREL_API io::Result<OsString> current_exe();
// HOME when it is set (even when empty), else the current real user's entry in the user
// database; nothing when neither answers.
VREL_API Option<OsString> home_dir();
// TMPDIR when it is set (even when empty), else "/tmp".
VREL_API OsString temp_dir();

// The C library's `exit`: its own exit handlers run, then the process ends with `code`.
[[noreturn]] VREL_API void exit(i32 code);

}  // namespace vrel::sys::unix::os

namespace vrel {
// JoinPathsError
template <>
struct fmt::Debug<sys::unix::os::JoinPathsError> {
  VREL_API static fmt::Result fmt(const sys::unix::os::JoinPathsError& e, fmt::Formatter& f);
};
}  // namespace vrel
