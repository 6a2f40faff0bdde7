/*
 * Opens files by handing the collected options to the platform layer and wrapping the resulting
 * descriptor owner in a `File`. Both static openers go through `OpenOptions::open`, so there is
 * one path for errors and ownership. Status queries and duplication follow the same pattern: call
 * the inner file, pass its error on unchanged, wrap its value.
 */
#include "vrel/system/fs/file.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel::fs {

io::Result<File> OpenOptions::open(path::Path p) const {
  io::Result<sys::unix::fs::File> f = sys::unix::fs::File::open(p, inner_);
  // The two Result types differ in their value, so the error has to be moved out and wrapped
  // again; the unchecked unwraps rely on this test.
  if (f.is_err()) return Err(std::move(f).unwrap_err_unchecked());
  return Ok(File::from_inner(std::move(f).unwrap_unchecked()));
}

io::Result<File> File::open(path::Path p) { return OpenOptions().read(true).open(p); }
// Write access is part of the set because create and truncate without write or append are refused
// with EINVAL.
io::Result<File> File::create(path::Path p) { return OpenOptions().write(true).create(true).truncate(true).open(p); }

io::Result<Metadata> File::metadata() const {
  io::Result<sys::unix::fs::FileAttr> a = inner_.file_attr();
  if (a.is_err()) return Err(std::move(a).unwrap_err_unchecked());
  return Ok(Metadata(a.unwrap_unchecked()));
}

io::Result<File> File::try_clone() const {
  io::Result<sys::unix::fs::File> f = inner_.duplicate();
  if (f.is_err()) return Err(std::move(f).unwrap_err_unchecked());
  // The duplicate is a separate owner with its own descriptor, so closing one leaves the other
  // open, though a seek on either moves both.
  return Ok(File(std::move(f).unwrap_unchecked()));
}

}  // namespace vrel::fs

namespace vrel {

fmt::Result fmt::Debug<fs::OpenOptions>::fmt(const fs::OpenOptions& o, fmt::Formatter& f) {
  return f.debug_tuple("OpenOptions")
      .field_erased(&o.as_inner(),
                    [](const void* p, fmt::Formatter& g) -> fmt::Result {
                      // The pointer arrives without its type, so this cast must keep naming the
                      // type that `as_inner()` returns.
                      const auto& i = *static_cast<const sys::unix::fs::OpenOptions*>(p);
                      const bool read = i.get_read(), write = i.get_write(), append = i.get_append(),
                                 truncate = i.get_truncate(), create = i.get_create(), create_new = i.get_create_new();
                      const i32 custom_flags = i.get_custom_flags();
                      const u32 mode = i.get_mode();
                      return g.debug_struct("OpenOptions")
                          .field("read", read)
                          .field("write", write)
                          .field("append", append)
                          .field("truncate", truncate)
                          .field("create", create)
                          .field("create_new", create_new)
                          .field("custom_flags", custom_flags)
                          .field("mode", mode)
                          .finish();
                    })
      .finish();
}

}  // namespace vrel
