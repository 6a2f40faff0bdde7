// The kind of file a path names, from a status query that follows links (`stat`).
//
//   vrel::io::Result<vrel::sys::unix::fs_stat::FileKind> k = vrel::sys::unix::fs_stat::stat_kind(c_path);
//   k.is_ok() && *k == vrel::sys::unix::fs_stat::FileKind::Directory;
//
// What `Path::exists`, `is_file` and `is_dir` ask, until the file system's metadata takes
// their place. A failed query gives the `Os` error of `stat` (retried while interrupted). It
// blocks as long as the file system takes to answer.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/io/error.h"

namespace vrel::sys::unix::fs_stat {

enum class FileKind : u8 { Regular, Directory, Other };

VREL_API io::Result<FileKind> stat_kind(CStr path);

}  // namespace vrel::sys::unix::fs_stat
