// Listing a directory: `ReadDir`, the stream of its entries, and `DirEntry`, one entry.
//
//   for (vrel::io::Result<vrel::fs::DirEntry>& e : VREL_TRY(vrel::fs::read_dir("/tmp")))
//     if (e.is_ok()) use(e.unwrap_unchecked().path());
//
// Entries come in the order the file system keeps them, "." and ".." left out. A failure while
// reading is yielded once, as an error item, and ends the listing. Each entry keeps the open
// directory (and the path it was listed under) alive, so entries may outlive the `ReadDir`.
// `file_type` is answered from the directory record when the file system fills it in and by
// a status query otherwise; `metadata` always queries, without following a link. A `ReadDir`
// is for one owner at a time. Each step blocks as the file system does.
//
// Debug: ReadDir("root"), DirEntry("root/name").
#pragma once

#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/fs/metadata.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"
#include "vrel/system/path/path_buf.h"
#include "vrel/system/sys/unix/fs.h"

#include <utility>

namespace vrel::fs {

class VREL_API DirEntry {
 public:
  explicit DirEntry(sys::unix::fs::DirEntry e) noexcept : inner_(std::move(e)) {}

  PathBuf path() const { return inner_.path(); }
  OsString file_name() const { return inner_.file_name(); }
  u64 ino() const noexcept { return inner_.ino(); }
  io::Result<Metadata> metadata() const;
  io::Result<FileType> file_type() const;

  const sys::unix::fs::DirEntry& as_inner() const noexcept { return inner_; }

 private:
  sys::unix::fs::DirEntry inner_;
};

class VREL_API ReadDir : public iter::NextRange<ReadDir> {
 public:
  explicit ReadDir(sys::unix::fs::ReadDir r) noexcept : inner_(std::move(r)) {}

  Option<io::Result<DirEntry>> next();
  path::Path root() const noexcept { return inner_.root(); }

 private:
  sys::unix::fs::ReadDir inner_;
};

}  // namespace vrel::fs

namespace vrel {
template <>
struct fmt::Debug<fs::ReadDir> {
  VREL_API static fmt::Result fmt(const fs::ReadDir& r, fmt::Formatter& f);
};
template <>
struct fmt::Debug<fs::DirEntry> {
  VREL_API static fmt::Result fmt(const fs::DirEntry& e, fmt::Formatter& f);
};
}  // namespace vrel
