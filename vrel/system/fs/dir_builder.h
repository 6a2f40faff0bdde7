// `DirBuilder`: creating a directory with a chosen mode, optionally with every missing parent.
//
//   VREL_TRY(vrel::fs::DirBuilder::new_().recursive(true).mode(0o750).create("a/b/c"));
//
// The mode (default 0o777) is what mkdir(2) receives; the process's umask still applies. A
// recursive builder succeeds when the directory already exists, and when another process
// creates a component at the same time; it fails with Other "failed to create whole tree" when
// no parent is left to create. A non-recursive one fails with AlreadyExists for an existing
// path. Blocks as the file system does.
//
// Debug: DirBuilder { inner: DirBuilder { mode: .. }, recursive: .. }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/path.h"
#include "vrel/system/sys/unix/fs.h"

namespace vrel::fs {

class VREL_API DirBuilder {
 public:
  DirBuilder() noexcept = default;
  static DirBuilder new_() noexcept { return DirBuilder(); }

  DirBuilder& recursive(bool r) noexcept {
    recursive_ = r;
    return *this;
  }
  DirBuilder& mode(u32 m) noexcept {
    inner_.set_mode(m);
    return *this;
  }
  io::Result<Unit> create(path::Path p) const;

  const sys::unix::fs::DirBuilder& as_inner() const noexcept { return inner_; }
  bool is_recursive() const noexcept { return recursive_; }

 private:
  io::Result<Unit> create_dir_all(path::Path p) const;

  sys::unix::fs::DirBuilder inner_;
  bool recursive_ = false;
};

}  // namespace vrel::fs

namespace vrel {
template <>
struct fmt::Debug<fs::DirBuilder> {
  VREL_API static fmt::Result fmt(const fs::DirBuilder& b, fmt::Formatter& f);
};
}  // namespace vrel
