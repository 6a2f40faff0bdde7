/*
 * Answers all four status queries through `query`, which makes one `statx` call and translates the
 * host's record into a `StatRecord`. The public functions differ only in the directory descriptor,
 * path and flags they pass. The result is built in a local record and copied out last, so a failed
 * call leaves the caller's record as it was.
 */
#include "vrel/system/sys/unix/compat/stat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vrel::sys::unix::compat {

namespace {

StatTime time_of(const struct statx_timestamp& t) noexcept { return StatTime{t.tv_sec, static_cast<std::int64_t>(t.tv_nsec)}; }

// One statx call; the record is filled only on success.
int query(int dirfd, const char* path, int flags, StatRecord* out) noexcept {
  // The `struct` keyword is needed: the function `statx` has the same name and would hide the
  // type.
  struct statx sx;
  if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return -1;
  StatRecord r{};
  r.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  r.st_mode = sx.stx_mode;
  r.st_nlink = sx.stx_nlink;
  r.st_ino = sx.stx_ino;
  r.st_uid = sx.stx_uid;
  r.st_gid = sx.stx_gid;
  r.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  r.st_atimespec = time_of(sx.stx_atime);
  r.st_mtimespec = time_of(sx.stx_mtime);
  r.st_ctimespec = time_of(sx.stx_ctime);
  r.st_birthtime_known = (sx.stx_mask & STATX_BTIME) != 0;
  // A file system may leave the birth time out although the call succeeds; the field then keeps
  // the zero from `r{}`.
  if (r.st_birthtime_known) r.st_birthtimespec = time_of(sx.stx_btime);
  r.st_size = static_cast<std::int64_t>(sx.stx_size);
  r.st_blocks = static_cast<std::int64_t>(sx.stx_blocks);
  r.st_blksize = static_cast<std::int32_t>(sx.stx_blksize);
  *out = r;
  return 0;
}

}  // namespace

int stat(const char* path, StatRecord* out) noexcept { return query(AT_FDCWD, path, 0, out); }
int lstat(const char* path, StatRecord* out) noexcept { return query(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, out); }
// (An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.)
int fstat(int fd, StatRecord* out) noexcept { return query(fd, "", AT_EMPTY_PATH, out); }
int fstatat(int dirfd, const char* path, StatRecord* out, bool nofollow) noexcept {
  return query(dirfd, path, nofollow ? AT_SYMLINK_NOFOLLOW : 0, out);
}

}  // namespace vrel::sys::unix::compat
