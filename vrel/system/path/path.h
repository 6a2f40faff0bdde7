// Paths: `Path` (a borrowed view of a path's bytes) and its grammar: the `Component`s a path is
// made of, the iterators over them (`Components`, `Iter`, `Ancestors`), the queries (`parent`,
// `file_name`, `file_stem`, `extension`, `starts_with`, `strip_prefix`, ...) and the lossy
// `Display` wrapper. The owned, editable form is `PathBuf` ("vrel/system/path/path_buf.h",
// which this header includes).
//
//   vrel::Path p("/usr/lib/libvrel.so");   p.parent();   // "/usr/lib"
//   p.extension();   // "so"   for (vrel::path::Component c : p.components()) ...;
//
// A path is a platform string (any bytes) read through a grammar with one separator, "/":
// a leading "/" is the root, "." is kept only at the start of a relative path, ".." is never
// resolved against what precedes it, and repeated and trailing separators are ignored. So
// "a/b", "a//b", "a/./b" and "a/b/" have the same components, and paths compare equal (and
// order) by their components, not their bytes. Nothing here touches the file system except
// `exists`, `is_file` and `is_dir`, which ask for the status of the file (following links) and
// answer false on any error. No operation fails or panics; `strip_prefix` reports a missing
// prefix as a `StripPrefixError` ("prefix not found"). A `Path`, and every component and text
// it hands out, is a view that must not outlive the bytes it views.
#pragma once

#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/string.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/hash/hash.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/path/prefix.h"

#include <compare>

namespace vrel::path {

class Path;
class PathBuf;
class Components;
class Iter;
class Ancestors;
class Display;

// The one separator.
inline constexpr char32_t MAIN_SEPARATOR = U'/';
inline constexpr Str MAIN_SEPARATOR_STR = "/";
constexpr bool is_separator(char32_t c) noexcept { return c == U'/'; }

// Where each end of a `Components` iteration stands, in path order: the prefix, then the root
// or leading ".", then the body of named pieces, then done.
enum class State : u8 { Prefix = 0, StartDir = 1, Body = 2, Done = 3 };

// One piece of a path. Equality and ordering: first the kind, in declaration order, then the
// bytes for `Normal` (the parsed prefix for `Prefix`). A `Prefix` component refers to the
// `PrefixComponent` it was made from, which must outlive it (parsing never makes one here).
class Component {
 public:
  enum class Kind : u8 { Prefix, RootDir, CurDir, ParentDir, Normal };

  static constexpr Component prefix(const PrefixComponent& p) noexcept { return Component(&p); }
  static Component prefix(const PrefixComponent&&) = delete;  // would outlive it
  static constexpr Component root_dir() noexcept { return Component(Kind::RootDir, OsStr()); }
  static constexpr Component cur_dir() noexcept { return Component(Kind::CurDir, OsStr()); }
  static constexpr Component parent_dir() noexcept { return Component(Kind::ParentDir, OsStr()); }
  static constexpr Component normal(OsStr name) noexcept { return Component(Kind::Normal, name); }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_normal() const noexcept { return kind_ == Kind::Normal; }
  // The prefix of a `Prefix` component, nothing for the others.
  Option<PrefixComponent> as_prefix() const noexcept {
    if (kind_ != Kind::Prefix) return None;
    return *prefix_;
  }
  // "/" for the root, "." and "..", the name's bytes, the prefix's raw bytes.
  OsStr as_os_str() const noexcept {
    switch (kind_) {
      case Kind::RootDir: return OsStr("/");
      case Kind::CurDir: return OsStr(".");
      case Kind::ParentDir: return OsStr("..");
      case Kind::Prefix: return prefix_->as_os_str();
      case Kind::Normal: break;
    }
    return text_;
  }
  inline Path as_path() const noexcept;

  bool operator==(const Component& o) const noexcept {
    if (kind_ != o.kind_) return false;
    if (kind_ == Kind::Normal) return text_ == o.text_;
    if (kind_ == Kind::Prefix) return *prefix_ == *o.prefix_;
    return true;
  }
  std::strong_ordering operator<=>(const Component& o) const noexcept {
    if (kind_ != o.kind_) return kind_ <=> o.kind_;
    if (kind_ == Kind::Normal) return text_ <=> o.text_;
    if (kind_ == Kind::Prefix) return *prefix_ <=> *o.prefix_;
    return std::strong_ordering::equal;
  }

 private:
  constexpr Component(Kind k, OsStr text) noexcept : text_(text), kind_(k) {}
  explicit constexpr Component(const PrefixComponent* p) noexcept : prefix_(p), kind_(Kind::Prefix) {}
  // Three words, so that handing components out costs little: the name's bytes (Normal, empty
  // for the fixed kinds) or the prefix (Prefix), then the kind.
  union {
    OsStr text_;
    const PrefixComponent* prefix_;
  };
  Kind kind_;
};

static_assert(sizeof(Component) == 3 * sizeof(void*));

// `strip_prefix` found the prefix missing.
struct StripPrefixError {
  static constexpr Str description() noexcept { return "prefix not found"; }
  constexpr bool operator==(const StripPrefixError&) const noexcept = default;
};

// The components of a path, from the front (`next`) and the back (`next_back`), both ends
// usable in any interleaving until they meet. `as_path` gives the part not yet taken from
// either end. A range-for consumes it from the front.
class VREL_API Components : public iter::NextRange<Components> {
 public:
  Option<Component> next();
  Option<Component> next_back();
  // The remaining part, without the separators and "." pieces at its ends that yield nothing.
  Path as_path() const noexcept;

  // Component-wise, back to front (absolute paths tend to share long beginnings).
  bool operator==(const Components& o) const;
  std::strong_ordering operator<=>(const Components& o) const;

 private:
  friend class Path;
  explicit Components(Slice<u8> path) noexcept;

  usize len_before_body() const noexcept;
  bool finished() const noexcept;
  bool include_cur_dir() const noexcept;
  // The next piece from the front (back): how many bytes it spans with its separator, and the
  // component, if the piece is one.
  struct Piece {
    usize size;
    Option<Component> comp;
  };
  Piece parse_next_component() const noexcept;
  Piece parse_next_component_back() const noexcept;
  void trim_left() noexcept;
  void trim_right() noexcept;

  // Fields, in this order: the bytes not yet consumed from either end; the prefix (never found
  // on this platform); whether the path begins with the root; the state of each end.
  Slice<u8> path_;
  Option<Prefix> prefix_;
  bool has_physical_root_;
  State front_;
  State back_;
};

// The components' texts (`Component::as_os_str`), from either end.
class VREL_API Iter : public iter::NextRange<Iter> {
 public:
  Option<OsStr> next();
  Option<OsStr> next_back();
  Path as_path() const noexcept;
  bool operator==(const Iter& o) const { return inner_ == o.inner_; }

 private:
  friend class Path;
  friend struct fmt::Debug<Iter>;
  explicit Iter(Components c) noexcept : inner_(c) {}
  Components inner_;
};

class VREL_API Path {
 public:
  // Empty.
  constexpr Path() noexcept = default;
  // The bytes of a string literal (less its terminating NUL).
  template <usize N>
  Path(const char (&s)[N]) noexcept : inner_(s) {}
  Path(Str s) noexcept : inner_(s) {}
  Path(OsStr s) noexcept : inner_(s) {}
  Path(const String& s) noexcept : inner_(s.as_str()) {}
  Path(const OsString& s) noexcept : inner_(s.as_os_str()) {}
  static Path new_(OsStr s) noexcept { return Path(s); }
  static Path from_bytes(Slice<u8> bytes) noexcept { return Path(OsStr::from_bytes(bytes)); }

  OsStr as_os_str() const noexcept { return inner_; }
  Slice<u8> as_bytes() const noexcept { return inner_.as_bytes(); }
  usize len() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.is_empty(); }
  Option<Str> to_str() const noexcept { return inner_.to_str(); }
  Cow<Str> to_string_lossy() const { return inner_.to_string_lossy(); }
  PathBuf to_path_buf() const;
  // The bytes and a NUL, for the platform: `InvalidInput` "data provided contains a nul byte"
  // when they hold a NUL (never a shortened text).
  io::Result<CString> to_c_string() const;

  // A path with a root: here, one whose first byte is "/".
  bool is_absolute() const noexcept { return has_root(); }
  bool is_relative() const noexcept { return !is_absolute(); }
  bool has_root() const noexcept { return !inner_.is_empty() && inner_.data()[0] == '/'; }

  // The path without its last component, if that is a name, "." or ".."; none for the root
  // and the empty path. "/a" -> "/", "a" -> "", "/" -> none.
  Option<Path> parent() const;
  Ancestors ancestors() const noexcept;
  // The last component if it is a name: "a/b/" -> "b", "a/." -> "a", "a/.." -> none.
  Option<OsStr> file_name() const;
  // The file name before (after) its last ".": "foo.tar.gz" -> "foo.tar" and "gz"; a name
  // that begins with its only "." (".bashrc") and ".." have no extension; "foo." has an empty
  // one.
  Option<OsStr> file_stem() const;
  Option<OsStr> extension() const;

  // Component-wise: "/a/bc" does not start with "/a/b".
  Result<Path, StripPrefixError> strip_prefix(Path base) const;
  bool starts_with(Path base) const;
  bool ends_with(Path child) const;

  // A new path: a copy of this one, then `push`, `set_file_name`, `set_extension` (see
  // `PathBuf`).
  PathBuf join(Path p) const;
  PathBuf with_file_name(OsStr name) const;
  PathBuf with_extension(OsStr ext) const;

  Components components() const noexcept { return Components(inner_.as_bytes()); }
  Iter iter() const noexcept { return Iter(components()); }
  inline Display display() const noexcept;

  // The status of what the path names, following links; false on any error.
  bool exists() const;
  bool is_file() const;
  bool is_dir() const;

  bool operator==(const Path& o) const { return components() == o.components(); }
  std::strong_ordering operator<=>(const Path& o) const { return components() <=> o.components(); }

 private:
  OsStr inner_;
};

// A path, then its parent, then the parent's parent, ... while there is one.
class VREL_API Ancestors : public iter::NextRange<Ancestors> {
 public:
  inline Option<Path> next();

 private:
  friend class Path;
  friend struct fmt::Debug<Ancestors>;
  explicit Ancestors(Option<Path> first) noexcept;
  Option<Path> next_;
};

// Shows a path's bytes as text, lossily (U+FFFD for each broken sequence).
class Display {
 public:
  explicit Display(Path p) noexcept : path_(p) {}
  Path path() const noexcept { return path_; }

 private:
  Path path_;
};

inline Path Component::as_path() const noexcept { return Path(as_os_str()); }
inline Display Path::display() const noexcept { return Display(*this); }
inline Option<Path> Ancestors::next() {
  Option<Path> out = next_;
  if (out.is_some()) next_ = out->parent();
  return out;
}
inline Ancestors::Ancestors(Option<Path> first) noexcept : next_(first) {}
inline Ancestors Path::ancestors() const noexcept { return Ancestors(Option<Path>(*this)); }

}  // namespace vrel::path

namespace vrel {

using path::Path;

// Debug of a path, its display wrapper and its texts: the byte-string form ("a/\xFF"). Display
// of the wrapper: the lossy text, padded when it is valid as a whole.
template <>
struct fmt::Debug<path::Path> {
  VREL_API static fmt::Result fmt(const path::Path& p, fmt::Formatter& f);
};
template <>
struct fmt::Display<path::Display> {
  VREL_API static fmt::Result fmt(const path::Display& d, fmt::Formatter& f);
};
template <>
struct fmt::Debug<path::Display> {
  VREL_API static fmt::Result fmt(const path::Display& d, fmt::Formatter& f);
};
// RootDir, CurDir, ParentDir, Normal("a"), Prefix(PrefixComponent { .. }).
template <>
struct fmt::Debug<path::Component> {
  VREL_API static fmt::Result fmt(const path::Component& c, fmt::Formatter& f);
};
// Components([RootDir, Normal("a")]): what is left.
template <>
struct fmt::Debug<path::Components> {
  VREL_API static fmt::Result fmt(const path::Components& c, fmt::Formatter& f);
};
// Iter(["/", "a"]): what is left.
template <>
struct fmt::Debug<path::Iter> {
  VREL_API static fmt::Result fmt(const path::Iter& i, fmt::Formatter& f);
};
// Ancestors { next: Some("a/b") }
template <>
struct fmt::Debug<path::Ancestors> {
  VREL_API static fmt::Result fmt(const path::Ancestors& a, fmt::Formatter& f);
};
// "prefix not found"; Debug StripPrefixError(()).
template <>
struct fmt::Display<path::StripPrefixError> {
  VREL_API static fmt::Result fmt(const path::StripPrefixError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<path::StripPrefixError> {
  VREL_API static fmt::Result fmt(const path::StripPrefixError& e, fmt::Formatter& f);
};

// `Hash`: component by component, so that paths equal by their components ("a//b", "a/./b/"
// and "a/b") hash alike: each component's kind, then a name's (or prefix's) bytes with their
// length, and after the last a byte that no kind uses (no path's stream is the start of
// another's).
template <>
struct hash::Hash<path::Path> {
  template <class H>
  static void hash(const path::Path& p, H& h) {
    for (const path::Component& c : p.components()) {
      h.write_u8(static_cast<u8>(c.kind()));
      if (c.kind() == path::Component::Kind::Normal || c.kind() == path::Component::Kind::Prefix) {
        const Slice<u8> bytes = c.as_os_str().as_bytes();
        h.write_length_prefix(bytes.len());
        h.write(bytes.data(), bytes.len());
      }
    }
    h.write_u8(0xff);
  }
};

}  // namespace vrel

// The owned form needs `Path` complete, so it comes last (it includes this header back, which
// is then already done).
#include "vrel/system/path/path_buf.h"
