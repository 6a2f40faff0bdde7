// `close` that is not a thread-cancellation point (what releasing a descriptor owner uses, so
// that dropping one never acts on a pending cancellation).
#pragma once

namespace vrel::sys::unix::compat {

int close_nocancel(int fd) noexcept;

}  // namespace vrel::sys::unix::compat
