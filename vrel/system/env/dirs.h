// The paths the process lives by: the working directory (`current_dir`, `set_current_dir`),
// the running executable (`current_exe`), and the home and temporary directories.
//
//   vrel::io::Result<vrel::PathBuf> cwd = vrel::env::current_dir();
//   vrel::PathBuf tmp = vrel::env::temp_dir();   // TMPDIR, else "/tmp"
//
// `current_dir`, `set_current_dir` and `current_exe` report the platform's failure as an `Os`
// error (a path holding a NUL byte gives `InvalidInput` "data provided contains a nul byte");
// the working directory is read whole however long it is. `current_exe` is the path as the
// platform reports it, not resolved through links. `home_dir` is HOME when set (even when
// empty), else the current user's entry in the user database, else nothing; `temp_dir` is
// TMPDIR when set (even when empty), else "/tmp", and neither checks that the directory
// exists. The working directory is one per process: changing it affects every thread.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"

namespace vrel::env {

VREL_API io::Result<PathBuf> current_dir();
VREL_API io::Result<Unit> set_current_dir(Path path);
VREL_API io::Result<PathBuf> current_exe();
VREL_API Option<PathBuf> home_dir();
VREL_API PathBuf temp_dir();

}  // namespace vrel::env
