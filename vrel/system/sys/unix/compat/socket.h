// The socket interfaces of the platform that this host lacks: the peer's credentials of a
// local-domain socket, and sends that never raise SIGPIPE.
//
//   uid_t uid; gid_t gid;   getpeereid(fd, &uid, &gid);
//   pid_t pid; socklen_t len = sizeof pid;
//   compat::getsockopt(fd, compat::SOL_LOCAL, compat::LOCAL_PEERPID, &pid, &len);
//
// `getpeereid` gives the effective user and group of the process that made the peer socket
// (when it connected, or made the pair); (SOL_LOCAL, LOCAL_PEERPID) its process id, a 32-bit
// value. Both fail with the platform's error for a descriptor that is not a connected
// local-domain socket. `compat::getsockopt` passes every other level and option to the host
// unchanged. Nothing here blocks. (On this host a descriptor with no peer answers with process
// id 0; that is reported as ENOTCONN, as the platform does.)
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

// (The host has no getpeereid; it answers from the host's peer-credential option, SO_PEERCRED.)
extern "C" int getpeereid(int fd, uid_t* uid, gid_t* gid) noexcept;

namespace vrel::sys::unix::compat {

// (No SO_NOSIGPIPE on this host: such a socket passes this flag on every send, vectored ones through sendmsg.)
inline constexpr int SEND_NOSIGPIPE = MSG_NOSIGNAL;

// (No SOL_LOCAL on this host: a level it never uses, so that the getsockopt below tells the request apart.)
inline constexpr int SOL_LOCAL = 0x10000;
// (LOCAL_PEERPID is answered from the host's peer-credential option, SO_PEERCRED.)
inline constexpr int LOCAL_PEERPID = 2;

// getsockopt, with (SOL_LOCAL, LOCAL_PEERPID) served here.
int getsockopt(int fd, int level, int name, void* value, socklen_t* len) noexcept;

}  // namespace vrel::sys::unix::compat
