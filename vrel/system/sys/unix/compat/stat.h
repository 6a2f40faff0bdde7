// The platform's file-status record and the three queries that fill it (`stat` follows links,
// `lstat` does not, `fstat` asks about an open descriptor), plus the descriptor-relative form.
//
//   compat::StatRecord st;
//   if (compat::stat("/etc/hosts", &st) == 0 && (st.st_mode & 0xF000) == 0x8000) ...;
//
// Each query is exactly one system call, returns 0 or -1 with `errno` set, and never retries.
// The record has the platform's fields in the platform's order, widened to fixed sizes so that
// including this header pulls in no host header. The host has no `stat` with a birth time: every
// query is one `statx` asking for the basic fields and the birth time. Fields the host does not
// have (`st_flags`, `st_gen`, the spare words) read 0.
#pragma once

#include <cstdint>

namespace vrel::sys::unix::compat {

struct StatTime {
  std::int64_t tv_sec;
  std::int64_t tv_nsec;
};

struct StatRecord {
  std::uint64_t st_dev;
  std::uint32_t st_mode;
  std::uint64_t st_nlink;
  std::uint64_t st_ino;
  std::uint32_t st_uid;
  std::uint32_t st_gid;
  std::uint64_t st_rdev;
  StatTime st_atimespec;
  StatTime st_mtimespec;
  StatTime st_ctimespec;
  StatTime st_birthtimespec;
  std::int64_t st_size;
  std::int64_t st_blocks;
  std::int32_t st_blksize;
  std::uint32_t st_flags;
  std::uint32_t st_gen;
  std::int32_t st_lspare;
  std::int64_t st_qspare[2];
  // (The host's file systems may not know a file's birth time: set when it was reported.)
  bool st_birthtime_known;
};

int stat(const char* path, StatRecord* out) noexcept;
int lstat(const char* path, StatRecord* out) noexcept;
int fstat(int fd, StatRecord* out) noexcept;
// `path` relative to the directory `dirfd`; `nofollow` leaves a final symbolic link unresolved.
int fstatat(int dirfd, const char* path, StatRecord* out, bool nofollow) noexcept;

}  // namespace vrel::sys::unix::compat
