/*
 * Tells who is at the other end of a local socket, using the host's SO_PEERCRED record. Both entry
 * points read it through one helper: getpeereid takes the user and group ids, getsockopt the
 * process id for LOCAL_PEERPID. Options at levels other than SOL_LOCAL go straight to the host.
 */
#include "vrel/system/sys/unix/compat/socket.h"

#include <errno.h>
#include <sys/socket.h>

#include <cstring>

static_assert(vrel::sys::unix::compat::SOL_LOCAL != SOL_SOCKET && vrel::sys::unix::compat::SOL_LOCAL > 0x1000,
              "SOL_LOCAL must be a level the host leaves unused");

namespace {
// The peer's credentials; ENOTCONN when there is no peer (the host then answers with process
// id 0 where the platform refuses).
int peer_credentials(int fd, struct ucred* cred) noexcept {
  socklen_t len = sizeof *cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == -1) return -1;
  if (cred->pid == 0) {
    errno = ENOTCONN;
    return -1;
  }
  return 0;
}
}  // namespace

extern "C" int getpeereid(int fd, uid_t* uid, gid_t* gid) noexcept {
  struct ucred cred;
  // On failure the caller's ids stay unwritten and errno is the helper's.
  if (peer_credentials(fd, &cred) == -1) return -1;
  *uid = cred.uid;
  *gid = cred.gid;
  return 0;
}

namespace vrel::sys::unix::compat {

int getsockopt(int fd, int level, int name, void* value, socklen_t* len) noexcept {
  if (level != SOL_LOCAL) return ::getsockopt(fd, level, name, value, len);
  if (name != LOCAL_PEERPID) {
    errno = ENOPROTOOPT;
    return -1;
  }
  struct ucred cred;
  if (peer_credentials(fd, &cred) == -1) return -1;
  // Checked before the copy, so a short buffer is left untouched: with a 4-byte pid, a length of 2
  // gives EINVAL.
  if (*len < sizeof cred.pid) {
    errno = EINVAL;
    return -1;
  }
  // A byte copy, so value needs no particular alignment.
  std::memcpy(value, &cred.pid, sizeof cred.pid);
  *len = sizeof cred.pid;
  return 0;
}

}  // namespace vrel::sys::unix::compat
