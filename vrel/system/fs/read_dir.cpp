/*
 * Puts public types over the platform layer's directory listing, keeping its errors as they are.
 * `next` and the two entry queries share one pattern: ask `inner_`, hand back an error early,
 * otherwise wrap the value. The debug forms print paths only and query nothing about the entry.
 */
#include "vrel/system/fs/read_dir.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::fs {

Option<io::Result<DirEntry>> ReadDir::next() {
  Option<io::Result<sys::unix::fs::DirEntry>> n = inner_.next();
  if (n.is_none()) return None;
  // The unchecked unwraps rely on the tests before them, so the order none, error, entry must
  // stay.
  if (n->is_err()) return Some(io::Result<DirEntry>(Err(std::move(*n).unwrap_err_unchecked())));
  return Some(io::Result<DirEntry>(Ok(DirEntry(std::move(*n).unwrap_unchecked()))));
}

io::Result<Metadata> DirEntry::metadata() const {
  io::Result<sys::unix::fs::FileAttr> a = inner_.metadata();
  if (a.is_err()) return Err(std::move(a).unwrap_err_unchecked());
  return Ok(Metadata(a.unwrap_unchecked()));
}

io::Result<FileType> DirEntry::file_type() const {
  io::Result<sys::unix::fs::FileType> t = inner_.file_type();
  if (t.is_err()) return Err(std::move(t).unwrap_err_unchecked());
  return Ok(FileType(t.unwrap_unchecked()));
}

}  // namespace vrel::fs

namespace vrel {

fmt::Result fmt::Debug<fs::ReadDir>::fmt(const fs::ReadDir& r, fmt::Formatter& f) {
  const path::Path root = r.root();
  return f.debug_tuple("ReadDir").field(root).finish();
}

fmt::Result fmt::Debug<fs::DirEntry>::fmt(const fs::DirEntry& e, fmt::Formatter& f) {
  const PathBuf p = e.path();
  return f.debug_tuple("DirEntry").field(p).finish();
}

}  // namespace vrel
