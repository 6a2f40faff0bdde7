// The socket interfaces of the platform that this host lacks: the peer's credentials of a
// local-domain socket, and sends that never raise SIGPIPE.
//
//   uid_t uid; gid_t gid;   getpeereid(fd, &uid, &gid);
//   pid_t pid; socklen_t len = sizeof pid;   compat::getsockopt(fd, compat::SOL_LOCAL, compat::LOCAL_PEERPID, &pid, &len);
//
// `getpeereid` gives the effective user and group of the process that made the peer socket
// (when it connected, or made the pair); (SOL_LOCAL, LOCAL_PEERPID) its process id, a 32-bit
// value. Both fail with the platform's error for a descriptor that is not a connected
// local-domain socket. `compat::getsockopt` passes every other level and option to the host
// unchanged. Nothing here blocks.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

// (The host has no getpeereid; it answers from the host's peer-credential option, SO_PEERCRED.)
extern "C" int getpeereid(int fd, uid_t* uid, gid_t* gid) noexcept;

namespace vrel::sys::unix::compat {

// (The host has no SO_NOSIGPIPE: a socket that must not raise SIGPIPE passes this flag on every send, and writes vectored data with sendmsg.)
inline constexpr int SEND_NOSIGPIPE = MSG_NOSIGNAL;

// (The host has no SOL_LOCAL level; this is a level it never uses, so that the getsockopt below can tell the request apart.)
inline constexpr int SOL_LOCAL = 0x10000;
// (LOCAL_PEERPID is answered from the host's peer-credential option, SO_PEERCRED.)
inline constexpr int LOCAL_PEERPID = 2;

// getsockopt, with (SOL_LOCAL, LOCAL_PEERPID) served here.
int getsockopt(int fd, int level, int name, void* value, socklen_t* len) noexcept;

}  // namespace vrel::sys::unix::compat
