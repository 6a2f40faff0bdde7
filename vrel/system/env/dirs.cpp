/*
 * Turns the platform layer's strings into paths by moving them, and passes its failures on as they
 * come.
 */
#include "vrel/system/env/dirs.h"

#include "vrel/system/sys/unix/os.h"

namespace vrel::env {

io::Result<PathBuf> current_dir() {
  OsString d = VREL_TRY(sys::unix::os::getcwd());
  return Ok(PathBuf::from(std::move(d)));
}

io::Result<Unit> set_current_dir(Path path) { return sys::unix::os::chdir(path.as_os_str()); }

io::Result<PathBuf> current_exe() {
  OsString p = VREL_TRY(sys::unix::os::current_exe());
  return Ok(PathBuf::from(std::move(p)));
}

Option<PathBuf> home_dir() {
  // Having no home directory is an ordinary result here, not an error, so callers must handle the
  // empty option.
  Option<OsString> h = sys::unix::os::home_dir();
  if (h.is_none()) return None;
  return PathBuf::from(std::move(*h));
}

PathBuf temp_dir() { return PathBuf::from(sys::unix::os::temp_dir()); }

}  // namespace vrel::env
