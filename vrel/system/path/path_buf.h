// `PathBuf`: an owned, editable path (a platform string read with the grammar of `Path`), and
// `BoxPath`, a path's bytes in a block of exactly their length.
//
//   vrel::PathBuf p = vrel::PathBuf::from("/etc");   p.push("vrel.conf");   // "/etc/vrel.conf"
//   p.set_extension("bak");   p.pop();   p->file_name();   vrel::format<"{}">(p.display());
//
// A `PathBuf` owns its bytes (an `OsString`); `as_path()` (or the conversion to `Path`, or
// `->`) gives the view with all the queries of `Path`. The editing operations work on
// components, never resolve "..", and never fail: `push` of an absolute path replaces the
// whole path, otherwise adds a "/" when needed; `pop` drops the last component if the path has
// a parent; `set_file_name` replaces the file name (or adds one); `set_extension` replaces what
// follows the file stem. Their arguments may be views of this very path. Views of a `PathBuf`
// are invalidated by any edit. Equality and ordering are those of `Path`. Allocation failure
// ends the process.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/path/path.h"

#include <compare>
#include <utility>

namespace vrel::path {

class BoxPath;

class VREL_API PathBuf {
 public:
  using trivially_relocatable = void;

  // Empty, no allocation.
  PathBuf() noexcept = default;
  static PathBuf with_capacity(usize cap) { return PathBuf(OsString::with_capacity(cap)); }
  // Take the buffer, no copy.
  static PathBuf from(OsString&& s) noexcept { return PathBuf(std::move(s)); }
  static PathBuf from(String&& s) noexcept { return PathBuf(OsString::from(std::move(s))); }
  static PathBuf from(BoxPath&& b) noexcept;
  // A copy of the bytes.
  static PathBuf from(Path p) { return PathBuf(p.as_os_str().to_os_string()); }
  explicit PathBuf(Path p) : PathBuf(from(p)) {}

  PathBuf(PathBuf&&) noexcept = default;
  PathBuf& operator=(PathBuf&&) noexcept = default;
  PathBuf(const PathBuf&) = default;
  PathBuf& operator=(const PathBuf&) = default;
  ~PathBuf() = default;
  PathBuf clone() const { return *this; }

  Path as_path() const noexcept { return Path(inner_.as_os_str()); }
  operator Path() const noexcept { return as_path(); }
  OsStr as_os_str() const noexcept { return inner_.as_os_str(); }
  // `p->parent()`: the queries of `Path` straight on the owner.
  struct Arrow {
    Path path;
    const Path* operator->() const noexcept { return &path; }
  };
  Arrow operator->() const noexcept { return Arrow{as_path()}; }
  Display display() const noexcept { return as_path().display(); }

  // Appends `p` as described above: "a" + "b" is "a/b", "a/" + "b" is "a/b", "a" + "/b" is
  // "/b", "a" + "" is "a/".
  void push(Path p);
  // Truncates to the parent; false (and no change) when there is none.
  bool pop();
  void set_file_name(OsStr name);
  // False (and no change) without a file stem; otherwise cuts everything after the stem and
  // appends "." and `ext` unless `ext` is empty.
  bool set_extension(OsStr ext);

  OsString into_os_string() && noexcept { return std::move(inner_); }
  // Shrinks the capacity to the length and hands over the block.
  BoxPath into_boxed_path() &&;
  const OsString& as_os_string() const noexcept { return inner_; }
  usize capacity() const noexcept { return inner_.capacity(); }
  void clear() noexcept { inner_.clear(); }
  void reserve(usize additional) { inner_.reserve(additional); }
  void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }

  bool operator==(const PathBuf& o) const { return as_path() == o.as_path(); }
  bool operator==(const Path& o) const { return as_path() == o; }
  std::strong_ordering operator<=>(const PathBuf& o) const { return as_path() <=> o.as_path(); }
  std::strong_ordering operator<=>(const Path& o) const { return as_path() <=> o; }

 private:
  explicit PathBuf(OsString&& s) noexcept : inner_(std::move(s)) {}
  Vec<u8>& bytes() noexcept { return inner_.as_mut_inner().as_mut_vec(); }
  // Whether `s` views bytes of this path's block (also past its length).
  bool views_own_block(Slice<u8> s) const noexcept;
  VREL_NOINLINE void push_copy_of_own(Path p);
  void push_unaliased(Path p);
  OsString inner_;
};

// A path's bytes in a block of exactly their length; the empty one owns no memory.
class VREL_API BoxPath {
 public:
  using trivially_relocatable = void;

  BoxPath() noexcept = default;
  static BoxPath from(Path p) { return BoxPath(BoxOsStr::from(p.as_os_str())); }
  Path as_path() const noexcept { return Path(inner_.as_os_str()); }
  operator Path() const noexcept { return as_path(); }
  // Back to a `PathBuf` (capacity = length), no copy.
  PathBuf into_path_buf() && noexcept { return PathBuf::from(std::move(*this)); }
  BoxPath clone() const { return BoxPath(inner_.clone()); }
  bool operator==(const BoxPath& o) const { return as_path() == o.as_path(); }

 private:
  friend class PathBuf;
  explicit BoxPath(BoxOsStr&& b) noexcept : inner_(std::move(b)) {}
  BoxOsStr inner_;
};

inline PathBuf PathBuf::from(BoxPath&& b) noexcept { return PathBuf(std::move(b.inner_).into_os_string()); }
inline BoxPath PathBuf::into_boxed_path() && { return BoxPath(std::move(inner_).into_boxed_os_str()); }

}  // namespace vrel::path

namespace vrel {

using path::BoxPath;
using path::PathBuf;

template <>
struct fmt::Debug<path::PathBuf> {
  static fmt::Result fmt(const path::PathBuf& p, fmt::Formatter& f) { return fmt::Debug<path::Path>::fmt(p.as_path(), f); }
};
template <>
struct fmt::Debug<path::BoxPath> {
  static fmt::Result fmt(const path::BoxPath& p, fmt::Formatter& f) { return fmt::Debug<path::Path>::fmt(p.as_path(), f); }
};

// `Hash`: as the `Path` it holds, which is also the form an owned path key is looked up by.
template <>
struct hash::Hash<path::PathBuf> {
  template <class H>
  static void hash(const path::PathBuf& p, H& h) {
    hash::Hash<path::Path>::hash(p.as_path(), h);
  }
};
template <>
struct hash::Borrow<path::PathBuf> {
  using Type = path::Path;
  static path::Path borrow(const path::PathBuf& p) noexcept { return p.as_path(); }
};
template <>
struct hash::Hash<path::BoxPath> {
  template <class H>
  static void hash(const path::BoxPath& p, H& h) {
    hash::Hash<path::Path>::hash(p.as_path(), h);
  }
};

}  // namespace vrel
