/*
 * Creates a directory with a single mkdir call, or a whole tree by trying the full path first and
 * climbing to the parent only on NotFound. The missing levels are then made from the top down as
 * the recursion unwinds. Debug output reaches the wrapped platform builder through a type-erased
 * pointer.
 */
#include "vrel/system/fs/dir_builder.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel::fs {

io::Result<Unit> DirBuilder::create(path::Path p) const {
  if (recursive_) return create_dir_all(p);
  return inner_.mkdir(p);
}

io::Result<Unit> DirBuilder::create_dir_all(path::Path p) const {
  // The empty path counts as present, so a climb that reaches it ends in success.
  if (p == path::Path()) return Ok();
  io::Result<Unit> r = inner_.mkdir(p);
  if (r.is_ok()) return r;
  if (r.unwrap_err_unchecked().kind() != io::ErrorKind::NotFound) {
    // Any error other than NotFound is forgiven if a directory stands there, but an existing
    // regular file still returns the error.
    if (p.is_dir()) return Ok();  // it exists (made by us earlier or by someone else meanwhile)
    return r;
  }
  Option<path::Path> parent = p.parent();
  if (parent.is_none()) return Err(io::Error::new_(io::ErrorKind::Other, Str("failed to create whole tree")));
  io::Result<Unit> up = create_dir_all(*parent);
  if (up.is_err()) return up;
  // The parent exists now, so the first attempt is repeated. With only "a" present, "a/b/c" fails,
  // "a/b" is made, then "a/b/c" succeeds here.
  io::Result<Unit> again = inner_.mkdir(p);
  if (again.is_err() && p.is_dir()) return Ok();
  return again;
}

}  // namespace vrel::fs

namespace vrel {

fmt::Result fmt::Debug<fs::DirBuilder>::fmt(const fs::DirBuilder& b, fmt::Formatter& f) {
  const bool recursive = b.is_recursive();
  return f.debug_struct("DirBuilder")
      .field_erased("inner", &b.as_inner(),
                    [](const void* p, fmt::Formatter& g) -> fmt::Result {
                      const u16 mode = static_cast<const sys::unix::fs::DirBuilder*>(p)->mode();
                      return g.debug_struct("DirBuilder").field("mode", mode).finish();
                    })
      .field("recursive", recursive)
      .finish();
}

}  // namespace vrel
