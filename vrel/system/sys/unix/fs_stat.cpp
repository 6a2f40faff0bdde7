/*
 * Takes a path's mode bits from `stat` and sorts them into regular file, directory or neither;
 * `st` is read only once the call has succeeded.
 */
#include "vrel/system/sys/unix/fs_stat.h"

#include "vrel/system/sys/unix/cvt.h"

#include <sys/stat.h>

namespace vrel::sys::unix::fs_stat {

io::Result<FileKind> stat_kind(CStr path) {
  struct stat st;
  io::Result<int> r = cvt_r([&] { return ::stat(path.as_ptr(), &st); });
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  if (S_ISREG(st.st_mode)) return Ok(FileKind::Regular);
  if (S_ISDIR(st.st_mode)) return Ok(FileKind::Directory);
  return Ok(FileKind::Other);
}

}  // namespace vrel::sys::unix::fs_stat
