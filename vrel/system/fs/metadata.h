// What the file system knows about a file: `Metadata` (size, type, permissions, times and the
// raw status fields), `FileType` (directory, regular file, link, device, FIFO, socket) and
// `Permissions` (the mode bits).
//
//   vrel::fs::Metadata m = VREL_TRY(vrel::fs::metadata("/etc/hosts"));
//   if (m.is_file() && m.permissions().readonly()) ...;
//
// A `Metadata` is a copy of one status record, taken when it was asked for; it never changes
// afterwards. The times are `SystemTime` values; `created` fails with Other where the file
// system records no birth time. Nothing here makes a call, blocks or allocates.
//
// Debug: Metadata { file_type: .., is_dir: .., is_file: .., permissions: .., modified: ..,
// accessed: .., created: .. }, FileType(FileType { mode: .. }),
// Permissions(FilePermissions { mode: .. }).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/compat/stat.h"
#include "vrel/system/sys/unix/fs.h"
#include "vrel/system/time/system_time.h"

namespace vrel::fs {

class FileType {
 public:
  using Inner = sys::unix::fs::FileType;
  constexpr explicit FileType(Inner t) noexcept : inner_(t) {}

  constexpr bool is_dir() const noexcept { return inner_.is_dir(); }
  constexpr bool is_file() const noexcept { return inner_.is_file(); }
  constexpr bool is_symlink() const noexcept { return inner_.is_symlink(); }
  constexpr bool is_block_device() const noexcept { return inner_.is_block_device(); }
  constexpr bool is_char_device() const noexcept { return inner_.is_char_device(); }
  constexpr bool is_fifo() const noexcept { return inner_.is_fifo(); }
  constexpr bool is_socket() const noexcept { return inner_.is_socket(); }
  constexpr Inner as_inner() const noexcept { return inner_; }
  constexpr bool operator==(const FileType&) const noexcept = default;

 private:
  Inner inner_;
};

class Permissions {
 public:
  using Inner = sys::unix::fs::FilePermissions;
  constexpr explicit Permissions(Inner p) noexcept : inner_(p) {}
  static constexpr Permissions from_mode(u32 mode) noexcept { return Permissions(Inner{mode}); }

  // True when none of the write bits (0o222) is set.
  constexpr bool readonly() const noexcept { return inner_.readonly(); }
  // true clears all three write bits; false sets all three (owner, group and others).
  constexpr void set_readonly(bool ro) noexcept { inner_.set_readonly(ro); }
  constexpr u32 mode() const noexcept { return inner_.mode; }
  constexpr void set_mode(u32 mode) noexcept { inner_.mode = mode; }
  constexpr Inner as_inner() const noexcept { return inner_; }
  constexpr bool operator==(const Permissions&) const noexcept = default;

 private:
  Inner inner_;
};

class Metadata {
 public:
  using Inner = sys::unix::fs::FileAttr;
  explicit Metadata(Inner a) noexcept : inner_(a) {}

  u64 len() const noexcept { return inner_.size(); }
  FileType file_type() const noexcept { return FileType(inner_.file_type()); }
  bool is_dir() const noexcept { return file_type().is_dir(); }
  bool is_file() const noexcept { return file_type().is_file(); }
  bool is_symlink() const noexcept { return file_type().is_symlink(); }
  Permissions permissions() const noexcept { return Permissions(inner_.perm()); }
  io::Result<time::SystemTime> modified() const { return inner_.modified(); }
  io::Result<time::SystemTime> accessed() const { return inner_.accessed(); }
  io::Result<time::SystemTime> created() const { return inner_.created(); }

  // The raw fields.
  u64 st_dev() const noexcept { return raw().st_dev; }
  u64 st_ino() const noexcept { return raw().st_ino; }
  u32 st_mode() const noexcept { return raw().st_mode; }
  u64 st_nlink() const noexcept { return raw().st_nlink; }
  u32 st_uid() const noexcept { return raw().st_uid; }
  u32 st_gid() const noexcept { return raw().st_gid; }
  u64 st_rdev() const noexcept { return raw().st_rdev; }
  u64 st_size() const noexcept { return static_cast<u64>(raw().st_size); }
  // (st_atime, st_mtime and st_ctime are macros of the host's <sys/stat.h>: the seconds are
  // spelled with a _secs suffix so that the names survive in a file that includes it.)
  i64 st_atime_secs() const noexcept { return raw().st_atimespec.tv_sec; }
  i64 st_atime_nsec() const noexcept { return raw().st_atimespec.tv_nsec; }
  i64 st_mtime_secs() const noexcept { return raw().st_mtimespec.tv_sec; }
  i64 st_mtime_nsec() const noexcept { return raw().st_mtimespec.tv_nsec; }
  i64 st_ctime_secs() const noexcept { return raw().st_ctimespec.tv_sec; }
  i64 st_ctime_nsec() const noexcept { return raw().st_ctimespec.tv_nsec; }
  i64 st_birthtime() const noexcept { return raw().st_birthtimespec.tv_sec; }
  i64 st_birthtime_nsec() const noexcept { return raw().st_birthtimespec.tv_nsec; }
  u64 st_blksize() const noexcept { return static_cast<u64>(raw().st_blksize); }
  u64 st_blocks() const noexcept { return static_cast<u64>(raw().st_blocks); }
  // (The host keeps no file flags, generation numbers or spare words: these read 0.)
  u32 st_flags() const noexcept { return raw().st_flags; }
  u32 st_gen() const noexcept { return raw().st_gen; }
  u32 st_lspare() const noexcept { return static_cast<u32>(raw().st_lspare); }
  const i64 (&st_qspare() const noexcept)[2] { return raw().st_qspare; }
  const sys::unix::compat::StatRecord& as_raw_stat() const noexcept { return inner_.as_inner(); }

  const Inner& as_inner() const noexcept { return inner_; }

 private:
  const sys::unix::compat::StatRecord& raw() const noexcept { return inner_.as_inner(); }
  Inner inner_;
};

}  // namespace vrel::fs

namespace vrel {
template <>
struct fmt::Debug<fs::FileType> {
  VREL_API static fmt::Result fmt(const fs::FileType& t, fmt::Formatter& f);
};
template <>
struct fmt::Debug<fs::Permissions> {
  VREL_API static fmt::Result fmt(const fs::Permissions& p, fmt::Formatter& f);
};
template <>
struct fmt::Debug<fs::Metadata> {
  VREL_API static fmt::Result fmt(const fs::Metadata& m, fmt::Formatter& f);
};
}  // namespace vrel
