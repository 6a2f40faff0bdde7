// The platform's file system: open files (`File`, `OpenOptions`), file status (`FileAttr`,
// `FileType`, `FilePermissions`), directory listing (`ReadDir`, `DirEntry`), directory
// creation (`DirBuilder`), and the path operations: links, renames, removal, copies.
//
//   auto f = VREL_TRY(vrel::sys::unix::fs::File::open(path, opts));
//   vrel::sys::unix::fs::FileAttr a = VREL_TRY(vrel::sys::unix::fs::stat(path));
//
// The portable front is "vrel/system/fs/fs.h"; these are its parts. Every path is made a C
// string first: one with a NUL byte fails with InvalidInput "data provided contains a nul byte"
// before any system call. Every other failure is the `Os` error of the failing call. Only the
// calls documented as retrying repeat on `Interrupted`. Everything blocks as the file system
// does.
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/path/path.h"
#include "vrel/system/path/path_buf.h"
#include "vrel/system/sys/unix/compat/stat.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/time/system_time.h"

#include <atomic>
#include <utility>

namespace vrel::sys::unix::fs {

// The file-type bits of a mode, and the values they take.
inline constexpr u32 S_TYPE_MASK = 0xF000;
inline constexpr u32 S_TYPE_FIFO = 0x1000;
inline constexpr u32 S_TYPE_CHR = 0x2000;
inline constexpr u32 S_TYPE_DIR = 0x4000;
inline constexpr u32 S_TYPE_BLK = 0x6000;
inline constexpr u32 S_TYPE_REG = 0x8000;
inline constexpr u32 S_TYPE_LNK = 0xA000;
inline constexpr u32 S_TYPE_SOCK = 0xC000;

// The file-type bits of a mode (`mode` holds only those).
struct FileType {
  u32 mode;

  static constexpr FileType from_mode(u32 m) noexcept { return FileType{m & S_TYPE_MASK}; }
  constexpr bool is(u32 t) const noexcept { return mode == t; }
  constexpr bool is_dir() const noexcept { return is(S_TYPE_DIR); }
  constexpr bool is_file() const noexcept { return is(S_TYPE_REG); }
  constexpr bool is_symlink() const noexcept { return is(S_TYPE_LNK); }
  constexpr bool is_block_device() const noexcept { return is(S_TYPE_BLK); }
  constexpr bool is_char_device() const noexcept { return is(S_TYPE_CHR); }
  constexpr bool is_fifo() const noexcept { return is(S_TYPE_FIFO); }
  constexpr bool is_socket() const noexcept { return is(S_TYPE_SOCK); }
  constexpr bool operator==(const FileType&) const noexcept = default;
};

// A whole `st_mode`. Read-only means no write bit (0o222) is set.
struct FilePermissions {
  u32 mode;

  constexpr bool readonly() const noexcept { return (mode & 0222) == 0; }
  // true clears the three write bits, false sets all three (owner, group, others).
  constexpr void set_readonly(bool ro) noexcept {
    if (ro) mode &= ~u32{0222};
    else mode |= 0222;
  }
  constexpr bool operator==(const FilePermissions&) const noexcept = default;
};

// A status record as the platform returned it.
class VREL_API FileAttr {
 public:
  explicit FileAttr(const compat::StatRecord& st) noexcept : stat_(st) {}

  u64 size() const noexcept { return static_cast<u64>(stat_.st_size); }
  FilePermissions perm() const noexcept { return FilePermissions{stat_.st_mode}; }
  FileType file_type() const noexcept { return FileType::from_mode(stat_.st_mode); }
  io::Result<vrel::time::SystemTime> modified() const;
  io::Result<vrel::time::SystemTime> accessed() const;
  // Other "creation time is not available on this platform currently" where the host's file
  // system does not report it.
  io::Result<vrel::time::SystemTime> created() const;

  const compat::StatRecord& as_inner() const noexcept { return stat_; }

 private:
  compat::StatRecord stat_;
};

// Which calls `open` makes of a set of switches; see `access_mode` and `creation_mode`.
class VREL_API OpenOptions {
 public:
  OpenOptions() noexcept = default;

  void read(bool v) noexcept { read_ = v; }
  void write(bool v) noexcept { write_ = v; }
  void append(bool v) noexcept { append_ = v; }
  void truncate(bool v) noexcept { truncate_ = v; }
  void create(bool v) noexcept { create_ = v; }
  void create_new(bool v) noexcept { create_new_ = v; }
  void custom_flags(i32 flags) noexcept { custom_flags_ = flags; }
  void mode(u32 m) noexcept { mode_ = m; }

  // O_RDONLY / O_WRONLY / O_RDWR (with O_APPEND when appending); EINVAL with none of read,
  // write and append.
  io::Result<i32> access_mode() const;
  // O_CREAT / O_TRUNC / O_EXCL; EINVAL for truncate, create or create_new without write or
  // append, and for append with truncate but without create_new.
  io::Result<i32> creation_mode() const;

  i32 get_custom_flags() const noexcept { return custom_flags_; }
  u32 get_mode() const noexcept { return mode_; }
  bool get_read() const noexcept { return read_; }
  bool get_write() const noexcept { return write_; }
  bool get_append() const noexcept { return append_; }
  bool get_truncate() const noexcept { return truncate_; }
  bool get_create() const noexcept { return create_; }
  bool get_create_new() const noexcept { return create_new_; }

 private:
  i32 custom_flags_ = 0;
  u32 mode_ = 0666;
  bool read_ = false;
  bool write_ = false;
  bool append_ = false;
  bool truncate_ = false;
  bool create_ = false;
  bool create_new_ = false;
};

// An open file: one descriptor, closed when released.
class VREL_API File {
 public:
  using trivially_relocatable = void;

  static io::Result<File> open(path::Path p, const OpenOptions& opts);
  // open(2) with O_CLOEXEC, the access and creation modes and the custom flags less their
  // access-mode bits; retried while interrupted.
  static io::Result<File> open_c(const CStr& p, const OpenOptions& opts);

  explicit File(FileDesc fd) noexcept : fd_(std::move(fd)) {}
  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;

  io::Result<FileAttr> file_attr() const;
  // Both are the full flush to stable storage (retried while interrupted).
  io::Result<Unit> fsync() const;
  io::Result<Unit> datasync() const;
  // ftruncate, retried while interrupted; a size above the largest signed 64-bit value is
  // InvalidInput wrapping the integer-conversion error, without a call.
  io::Result<Unit> truncate(u64 size) const;
  io::Result<u64> seek(io::SeekFrom pos) const;
  io::Result<File> duplicate() const;
  io::Result<Unit> set_permissions(FilePermissions perm) const;

  io::Result<usize> read(SliceMut<u8> buf) const { return fd_.read(buf); }
  io::Result<usize> read_vectored(SliceMut<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
  io::Result<usize> read_to_end(Vec<u8>& buf) const { return fd_.read_to_end(buf); }
  io::Result<usize> read_at(SliceMut<u8> buf, u64 offset) const { return fd_.read_at(buf, offset); }
  io::Result<usize> write(Slice<u8> buf) const { return fd_.write(buf); }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) const { return fd_.write_vectored(bufs); }
  io::Result<usize> write_at(Slice<u8> buf, u64 offset) const { return fd_.write_at(buf, offset); }

  const FileDesc& fd() const noexcept { return fd_; }
  FileDesc into_fd() && noexcept { return std::move(fd_); }

 private:
  FileDesc fd_;
};

// The open directory stream (closed when released, the result ignored) and the path it was
// opened with. Shared by a `ReadDir` and the entries it yields.
class VREL_API InnerReadDir {
 public:
  InnerReadDir(void* dirp, PathBuf root) noexcept : dirp_(dirp), root_(std::move(root)) {}
  InnerReadDir(const InnerReadDir&) = delete;
  InnerReadDir& operator=(const InnerReadDir&) = delete;
  ~InnerReadDir();

  void* dirp() const noexcept { return dirp_; }
  path::Path root() const noexcept { return root_.as_path(); }

 private:
  void* dirp_;  // the host's DIR*
  PathBuf root_;
};

// One directory record: its name (with its length), inode number and type byte, and the
// stream it came from (which keeps the root path alive).
class VREL_API DirEntry {
 public:
  // The path it was listed under joined with the name.
  PathBuf path() const;
  OsString file_name() const { return OsString::from(name_os()); }
  OsStr name_os() const noexcept { return OsStr::from_bytes(Slice<u8>(name_, namlen_)); }
  u64 ino() const noexcept { return ino_; }
  // lstat of the path: a link is described, not followed.
  io::Result<FileAttr> metadata() const;
  // From the type byte when it names a type, otherwise from `metadata`.
  io::Result<FileType> file_type() const;
  // The record's type byte (the host's DT_* value).
  u8 d_type() const noexcept { return type_; }

 private:
  friend class ReadDir;
  DirEntry(Arc<InnerReadDir> dir) noexcept : dir_(std::move(dir)) {}

  Arc<InnerReadDir> dir_;
  u64 ino_ = 0;
  u16 namlen_ = 0;
  u8 type_ = 0;
  u8 name_[256] = {};
};

// The entries of a directory, "." and ".." left out; a failure is yielded once, then the
// iteration ends.
class VREL_API ReadDir {
 public:
  explicit ReadDir(Arc<InnerReadDir> inner) noexcept : inner_(std::move(inner)) {}

  Option<io::Result<DirEntry>> next();
  path::Path root() const noexcept { return inner_->root(); }

 private:
  Arc<InnerReadDir> inner_;
  bool end_of_stream_ = false;
};

class VREL_API DirBuilder {
 public:
  DirBuilder() noexcept = default;
  void set_mode(u32 m) noexcept { mode_ = static_cast<u16>(m); }
  u16 mode() const noexcept { return mode_; }
  // mkdir(2) with the builder's mode.
  io::Result<Unit> mkdir(path::Path p) const;

 private:
  u16 mode_ = 0777;
};

// Cleared (relaxed) the first time the clone call turns out to be missing; `copy` then goes
// straight to the descriptor copy.
VREL_API extern std::atomic<bool> HAS_FCLONEFILEAT;

VREL_API io::Result<ReadDir> readdir(path::Path p);
VREL_API io::Result<FileAttr> stat(path::Path p);
VREL_API io::Result<FileAttr> lstat(path::Path p);
VREL_API io::Result<Unit> unlink(path::Path p);
VREL_API io::Result<Unit> rename(path::Path from, path::Path to);
VREL_API io::Result<Unit> set_perm(path::Path p, FilePermissions perm);
VREL_API io::Result<Unit> rmdir(path::Path p);
VREL_API io::Result<PathBuf> readlink(path::Path p);
VREL_API io::Result<Unit> symlink(path::Path original, path::Path link);
VREL_API io::Result<Unit> link(path::Path original, path::Path link);
VREL_API io::Result<PathBuf> canonicalize(path::Path p);
VREL_API io::Result<u64> copy(path::Path from, path::Path to);
VREL_API io::Result<Unit> remove_dir_all(path::Path p);
// Whether the path names something (following links): Ok(false) only when it is certainly
// absent (NotFound), the error when the question cannot be answered.
VREL_API io::Result<bool> try_exists(path::Path p);

}  // namespace vrel::sys::unix::fs

namespace vrel {
template <>
struct fmt::Debug<sys::unix::fs::File> {
  VREL_API static fmt::Result fmt(const sys::unix::fs::File& f, fmt::Formatter& out);
};
}  // namespace vrel
