// Naming the calling thread, as the platform's one-argument `pthread_setname_np` does.
//
//   vrel::sys::unix::compat::pthread_setname_np("worker");   // the calling thread is now "worker"
//
// `name` is NUL-terminated and names only the calling thread. The result is 0 or an error
// number; a name the host cannot take at its full length is shortened, so a thread can always
// be named. Does not block.
#pragma once

namespace vrel::sys::unix::compat {

int pthread_setname_np(const char* name) noexcept;

}  // namespace vrel::sys::unix::compat
