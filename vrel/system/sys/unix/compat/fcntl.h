// The descriptor controls of the platform that this host lacks: the full flush to stable
// storage and the path of an open descriptor.
//
//   compat::fcntl(fd, compat::F_FULLFSYNC);
//   char path[compat::MAXPATHLEN] = {};   compat::fcntl(fd, compat::F_GETPATH, path);
//
// Both return 0 or -1 with `errno` set. F_GETPATH writes the NUL-terminated absolute path into
// a buffer of MAXPATHLEN bytes; a descriptor without one (a pipe, a socket) fails with EBADF and
// a path that does not fit with ENAMETOOLONG. Every other command goes to the host unchanged.
// F_FULLFSYNC blocks until the device has the data.
#pragma once

namespace vrel::sys::unix::compat {

// (Command numbers the host never uses, so that `compat::fcntl` tells them apart.)
inline constexpr int F_FULLFSYNC = 0x10051;
inline constexpr int F_GETPATH = 0x10032;
inline constexpr int MAXPATHLEN = 1024;

int fcntl(int fd, int cmd) noexcept;
int fcntl(int fd, int cmd, char* buf) noexcept;

}  // namespace vrel::sys::unix::compat
