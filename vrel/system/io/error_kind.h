// `io::ErrorKind`: the category of an I/O failure, what callers branch on.
//
//   if (err.kind() == vrel::io::ErrorKind::NotFound) create_it();
//   vrel::io::description(vrel::io::ErrorKind::WouldBlock);   // "operation would block"
//
// A plain enumeration (copyable, compared for equality and order). The member order and the
// description texts are fixed; `Debug` writes the member name, and `description` the text that
// the `Simple` form of `io::Error` displays. Platform error numbers map onto these through
// `sys::unix::decode_error_kind`; `InvalidData`, `WriteZero`, `UnexpectedEof` come only from the
// library's own errors, and `Other` is also the fallback for unlisted numbers.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::io {

enum class ErrorKind : u8 {
  NotFound = 0,
  PermissionDenied = 1,
  ConnectionRefused = 2,
  ConnectionReset = 3,
  ConnectionAborted = 4,
  NotConnected = 5,
  AddrInUse = 6,
  AddrNotAvailable = 7,
  BrokenPipe = 8,
  AlreadyExists = 9,
  WouldBlock = 10,
  InvalidInput = 11,
  InvalidData = 12,
  TimedOut = 13,
  WriteZero = 14,
  Interrupted = 15,
  Other = 16,
  UnexpectedEof = 17,
};

inline constexpr usize ERROR_KIND_COUNT = 18;

// "entity not found", "permission denied", ...
VREL_API Str description(ErrorKind kind) noexcept;
// "NotFound", "PermissionDenied", ...
VREL_API Str name(ErrorKind kind) noexcept;

}  // namespace vrel::io

namespace vrel {
// The member name (unpadded).
template <>
struct fmt::Debug<io::ErrorKind> {
  VREL_API static fmt::Result fmt(const io::ErrorKind& k, fmt::Formatter& f);
};
}  // namespace vrel
