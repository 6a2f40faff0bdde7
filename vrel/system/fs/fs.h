// The file system: whole-file reads and writes, status queries, directories, links, renames,
// removal and copies; and, through its includes, `File`, `OpenOptions`, `Metadata`,
// `FileType`, `Permissions`, `ReadDir`, `DirEntry` and `DirBuilder`.
//
//   vrel::String conf = VREL_TRY(vrel::fs::read_to_string("/etc/vrel.conf"));
//   VREL_TRY(vrel::fs::write("out.txt", conf.as_bytes()));   VREL_TRY(vrel::fs::remove_dir_all("tmp"));
//
// Every path goes to the platform as a C string: a path with a NUL byte fails with
// InvalidInput "data provided contains a nul byte" before any call. Other failures are the
// platform's error for the failing call (NotFound, PermissionDenied, AlreadyExists, ...).
// Everything blocks as the file system does; nothing here is atomic unless the platform's call
// is (`rename` is, within one file system).
//
// `read` sizes its buffer from the file's status, so a regular file is read without regrowing.
// `copy` copies a regular file's bytes, permission bits and extended attributes onto `to`
// (created, or emptied and given the new bits), and returns the number of bytes; it refuses a
// source that is not a regular file and a destination that is the source itself, and leaves a
// partly written destination when the copy fails part-way. `remove_dir_all` never follows a
// link: a link is removed, not its target, also when a directory is swapped for one while the
// removal runs.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/fs/dir_builder.h"
#include "vrel/system/fs/file.h"
#include "vrel/system/fs/metadata.h"
#include "vrel/system/fs/read_dir.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"
#include "vrel/system/path/path_buf.h"

namespace vrel::fs {

// The whole file.
VREL_API io::Result<Vec<u8>> read(path::Path p);
// The whole file, which must be UTF-8 (InvalidData "stream did not contain valid UTF-8").
VREL_API io::Result<String> read_to_string(path::Path p);
// Creates or empties the file (mode 0o666 less the umask) and writes all of `bytes`.
VREL_API io::Result<Unit> write(path::Path p, Slice<u8> bytes);

// Following links / not following a final link.
VREL_API io::Result<Metadata> metadata(path::Path p);
VREL_API io::Result<Metadata> symlink_metadata(path::Path p);
// Ok(true) or Ok(false) when it is known whether the path names something (following links);
// the error when that cannot be told (a permission refused on the way, ...).
VREL_API io::Result<bool> try_exists(path::Path p);

VREL_API io::Result<Unit> remove_file(path::Path p);
VREL_API io::Result<Unit> remove_dir(path::Path p);
VREL_API io::Result<Unit> remove_dir_all(path::Path p);
VREL_API io::Result<Unit> rename(path::Path from, path::Path to);
VREL_API io::Result<u64> copy(path::Path from, path::Path to);
// A hard link `link` to `original` (to a symbolic link itself, not its target).
VREL_API io::Result<Unit> hard_link(path::Path original, path::Path link);
// A symbolic link `link` whose text is `original`.
VREL_API io::Result<Unit> symlink(path::Path original, path::Path link);
VREL_API io::Result<PathBuf> read_link(path::Path p);
// The absolute path with every link, "." and ".." resolved; the file must exist.
VREL_API io::Result<PathBuf> canonicalize(path::Path p);
VREL_API io::Result<Unit> set_permissions(path::Path p, const Permissions& perm);

VREL_API io::Result<Unit> create_dir(path::Path p);
VREL_API io::Result<Unit> create_dir_all(path::Path p);
VREL_API io::Result<ReadDir> read_dir(path::Path p);

}  // namespace vrel::fs
