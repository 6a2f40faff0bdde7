/*
 * Reads a path's bytes as components and builds the path queries, comparisons and debug output on
 * that one walk. `Components` holds a view that shrinks from both ends, with a state for each end,
 * and stops once the front state has passed the back one. The `Path` queries start a fresh walk,
 * take some steps, and return a component's text or turn the unread rest back into a path with
 * `as_path`, so those results view the caller's bytes. The editing methods copy into a `PathBuf`
 * first, and only the status queries reach the file system.
 */
#include "vrel/system/path/path.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/str/lossy.h"
#include "vrel/system/memchr.h"
#include "vrel/system/fs/fs.h"
#include "vrel/system/sys_common/bytestring.h"

namespace vrel::path {

namespace path_internal {

constexpr bool is_sep_byte(u8 b) noexcept { return b == '/'; }

// The file name split at its last ".": (before, after), as `file_stem` and `extension` read it.
struct Split {
  // None when the name has no "." at all; the whole name is then in `after`.
  Option<OsStr> before;
  // None when the "." splits nothing off, as in ".bashrc" and "..".
  Option<OsStr> after;
};
Split rsplit_file_at_dot(OsStr file) noexcept {
  Slice<u8> b = file.as_bytes();
  // Without this test ".." would split at its second dot into "." and an empty extension.
  if (b.len() == 2 && b.data()[0] == '.' && b.data()[1] == '.') return {file, None};
  Option<usize> dot = memchr::memrchr('.', b);
  // Putting a dotless name in `after` lets `extension` tell "foo" (no `before`, so none) from
  // "foo." (an empty extension), while `file_stem` falls back to `after`.
  if (dot.is_none()) return {None, file};
  // A name whose only "." leads it (".bashrc") is all stem.
  if (*dot == 0) return {file, None};
  // "foo.tar.gz" has its last dot at 7, giving "foo.tar" and "gz"; the dot itself belongs to
  // neither half.
  return {OsStr::from_bytes(b.slice_unchecked(0, *dot)), OsStr::from_bytes(b.slice_unchecked(*dot + 1, b.len()))};
}

// Walks both sequences while they agree: the rest of `iter` when `prefix` runs out first (or
// both do), nothing on a difference or when `iter` runs out first. `Next` takes one step.
template <class Next>
Option<Components> iter_after(Components iter, Components prefix, Next step) {
  for (;;) {
    // The step is taken on a copy, so that when `prefix` runs out `iter` still holds the component
    // just read.
    Components iter_next = iter;
    Option<Component> x = step(iter_next);
    Option<Component> y = step(prefix);
    // Tested before `x`, so two sequences that end together count as a match with an empty rest.
    if (y.is_none()) return iter;
    if (x.is_none() || !(*x == *y)) return None;
    iter = iter_next;
  }
}

}  // namespace path_internal

using path_internal::is_sep_byte;

// ---- Components ---------------------------------------------------------------------------

Components::Components(Slice<u8> path) noexcept
    : path_(path), prefix_(None), has_physical_root_(!path.is_empty() && is_sep_byte(path.data()[0])),
      front_(State::Prefix), back_(State::Body) {}

// The root and the leading "." while the front has not taken them (there is never a prefix).
usize Components::len_before_body() const noexcept {
  // At most one of the two terms is 1, because `include_cur_dir` is false for a rooted path. The
  // back end uses this length as a floor, so it never takes the root or the kept "." for body
  // bytes.
  const usize root = front_ <= State::StartDir && has_physical_root_ ? 1 : 0;
  const usize cur_dir = front_ <= State::StartDir && include_cur_dir() ? 1 : 0;
  return root + cur_dir;
}

bool Components::finished() const noexcept {
  // Equal states are not finished: both ends may be in the body and share what is left of it.
  return front_ == State::Done || back_ == State::Done || front_ > back_;
}

// A relative path that is exactly "." or begins with "./" keeps that "." as its first component.
bool Components::include_cur_dir() const noexcept {
  // The answer comes from the current first bytes, so it holds only until the front has left
  // `StartDir`; after that a "./" is an ordinary piece to skip.
  if (has_physical_root_) return false;
  const usize n = path_.len();
  const u8* p = path_.data();
  if (n == 0 || p[0] != '.') return false;
  return n == 1 || is_sep_byte(p[1]);
}

namespace {
// "." and empty pieces yield nothing; ".." is the parent; all else is a name.
Option<Component> parse_single_component(Slice<u8> comp) noexcept {
  const usize n = comp.len();
  if (n == 0) return None;
  if (comp.data()[0] == '.') {
    if (n == 1) return None;
    if (n == 2 && comp.data()[1] == '.') return Component::parent_dir();
  }
  return Component::normal(OsStr::from_bytes(comp));
}
}  // namespace

// (Pieces are short: a plain scan beats a call into the C library's search.)
Components::Piece Components::parse_next_component() const noexcept {
  const u8* p = path_.data();
  const usize n = path_.len();
  usize i = 0;
  while (i < n && !is_sep_byte(p[i])) ++i;
  // The size counts the separator when there is one: "usr/lib" gives size 4 and "usr", and "/lib"
  // gives size 1 and no component. A non-empty path thus yields at least 1, which keeps the
  // callers' loops moving.
  return {i < n ? i + 1 : i, parse_single_component(Slice<u8>(p, i))};
}

// Callers first check that the path is longer than `len_before_body()`; then the size is at least
// 1. For "/usr/lib" the floor is 1: the first piece is "lib" with size 4, leaving "/usr", and the
// next is "usr" with size 3, because the "/" before it is the root and not a separator.
Components::Piece Components::parse_next_component_back() const noexcept {
  const usize start = len_before_body();
  const u8* p = path_.data();
  usize i = path_.len();
  while (i > start && !is_sep_byte(p[i - 1])) --i;
  Slice<u8> comp(p + i, path_.len() - i);
  return {i > start ? comp.len() + 1 : comp.len(), parse_single_component(comp)};
}

// Used only when the front is in the body; earlier, the first bytes may be a root or a "." that
// still has to be handed out.
void Components::trim_left() noexcept {
  while (!path_.is_empty()) {
    Piece p = parse_next_component();
    if (p.comp.is_some()) return;
    path_ = path_.slice_unchecked(p.size, path_.len());
  }
}

void Components::trim_right() noexcept {
  while (path_.len() > len_before_body()) {
    Piece p = parse_next_component_back();
    if (p.comp.is_some()) return;
    path_ = path_.slice_unchecked(0, path_.len() - p.size);
  }
}

// Each turn either moves the front state on or consumes bytes; pieces that yield nothing, such as
// the middle of "a//b", just go round again.
Option<Component> Components::next() {
  while (!finished()) {
    switch (front_) {
      case State::Prefix: front_ = State::StartDir; break;
      case State::StartDir:
        // Advanced before the returns below, so the root or leading "." comes out only once.
        front_ = State::Body;
        if (has_physical_root_) {
          path_ = path_.slice_unchecked(1, path_.len());
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          // Only the "." is cut. For "./a" the rest is "/a", whose empty first piece the body
          // state then skips.
          path_ = path_.slice_unchecked(1, path_.len());
          return Component::cur_dir();
        }
        break;
      case State::Body:
        if (path_.is_empty()) {
          front_ = State::Done;
          break;
        } else {
          Piece p = parse_next_component();
          path_ = path_.slice_unchecked(p.size, path_.len());
          if (p.comp.is_some()) return p.comp;
        }
        break;
      case State::Done: VREL_UNREACHABLE();
    }
  }
  return None;
}

// Mirrors `next` with the states running downwards: body, then root or leading ".", then the end.
Option<Component> Components::next_back() {
  while (!finished()) {
    switch (back_) {
      case State::Body:
        if (path_.len() > len_before_body()) {
          Piece p = parse_next_component_back();
          path_ = path_.slice_unchecked(0, path_.len() - p.size);
          if (p.comp.is_some()) return p.comp;
        } else {
          // Only the root or leading "." can be left here. If the front has already passed it, the
          // new state is behind the front's and the loop ends without yielding it twice.
          back_ = State::StartDir;
        }
        break;
      case State::StartDir:
        back_ = State::Prefix;
        if (has_physical_root_) {
          // The path is down to the single byte "/" at this point, so cutting from the back
          // removes exactly the root.
          path_ = path_.slice_unchecked(0, path_.len() - 1);
          return Component::root_dir();
        }
        if (include_cur_dir()) {
          path_ = path_.slice_unchecked(0, path_.len() - 1);
          return Component::cur_dir();
        }
        break;
      case State::Prefix: back_ = State::Done; return None;
      case State::Done: VREL_UNREACHABLE();
    }
  }
  return None;
}

Path Components::as_path() const noexcept {
  Components c = *this;
  // An end is trimmed only while it stands in the body, so an untouched front keeps its root or
  // "." and "/" stays "/". The work is done on a copy, leaving the iteration where it was.
  if (c.front_ == State::Body) c.trim_left();
  if (c.back_ == State::Body) c.trim_right();
  return Path::from_bytes(c.path_);
}

// The shortcut need not compare the root flags: until the front takes the root its byte is still
// in `path_`, and afterwards the flag has no effect.
bool Components::operator==(const Components& o) const {
  // The same bytes in the same state are the same components, which is the common case of
  // comparing a path with a copy of itself.
  if (path_.len() == o.path_.len() && front_ == o.front_ && back_ == State::Body && o.back_ == State::Body &&
      path_ == o.path_)
    return true;
  Components a = *this, b = o;
  for (;;) {
    Option<Component> x = a.next_back();
    Option<Component> y = b.next_back();
    // Equal only if both run out in the same step; "a" and "b/a" agree on the last component, and
    // then one ends first.
    if (x.is_none() || y.is_none()) return x.is_none() && y.is_none();
    if (!(*x == *y)) return false;
  }
}

std::strong_ordering Components::operator<=>(const Components& o) const {
  Components a = *this, b = o;
  // Skip the bytes both share up to the last separator before they differ: those components
  // are equal, and comparing paths under one directory is the common case.
  if (a.front_ == b.front_) {
    const usize n = a.path_.len() < b.path_.len() ? a.path_.len() : b.path_.len();
    usize diff = 0;
    while (diff < n && a.path_.data()[diff] == b.path_.data()[diff]) ++diff;
    if (diff == n && a.path_.len() == b.path_.len()) return std::strong_ordering::equal;
    // The search stops at the first difference because a component that differs midway must be
    // compared whole. "/usr/lib/a" and "/usr/lib/b" differ at 9, the last shared "/" is at 8, and
    // only "a" and "b" are left to compare.
    Option<usize> sep = memchr::memrchr('/', a.path_.slice_unchecked(0, diff));
    if (sep.is_some()) {
      const usize start = *sep + 1;
      a.path_ = a.path_.slice_unchecked(start, a.path_.len());
      b.path_ = b.path_.slice_unchecked(start, b.path_.len());
      // The rest begins after a separator, so it is body. In an earlier state `next` would return
      // a root again for a rooted path, cutting a byte off a name, or keep a "." that should be
      // skipped.
      a.front_ = State::Body;
      b.front_ = State::Body;
    }
  }
  for (;;) {
    Option<Component> x = a.next();
    Option<Component> y = b.next();
    // (Ordered as their presence when either end is reached: a shorter path orders first.)
    if (x.is_none() || y.is_none()) return x.is_some() <=> y.is_some();
    if (auto c = *x <=> *y; c != 0) return c;
  }
}

// ---- Iter -----------------------------------------------------------------------------------

Option<OsStr> Iter::next() {
  Option<Component> c = inner_.next();
  if (c.is_none()) return None;
  return c->as_os_str();
}
Option<OsStr> Iter::next_back() {
  Option<Component> c = inner_.next_back();
  if (c.is_none()) return None;
  return c->as_os_str();
}
Path Iter::as_path() const noexcept { return inner_.as_path(); }

// ---- Path -----------------------------------------------------------------------------------

PathBuf Path::to_path_buf() const { return PathBuf::from(*this); }

io::Result<CString> Path::to_c_string() const {
  Result<CString, NulError> c = CString::new_(inner_.as_bytes());
  if (c.is_err()) return Err(c.unwrap_err_unchecked().into_io_error());
  return Ok(std::move(c).unwrap_unchecked());
}

// What the walk has left after one step from the back is the parent. "/usr/lib/" drops the
// trailing "/", yields "lib" and leaves "/usr". Since ".." is a component like the others, "/a/.."
// has the parent "/a".
Option<Path> Path::parent() const {
  Components comps = components();
  Option<Component> last = comps.next_back();
  if (last.is_none()) return None;
  switch (last->kind()) {
    case Component::Kind::Normal:
    case Component::Kind::CurDir:
    case Component::Kind::ParentDir: return comps.as_path();
    case Component::Kind::Prefix:
    case Component::Kind::RootDir: break;
  }
  return None;
}

Option<OsStr> Path::file_name() const {
  Option<Component> last = components().next_back();
  // A path ending in "..", the root alone and the empty path have no file name, and so no stem or
  // extension either.
  if (last.is_none() || !last->is_normal()) return None;
  return last->as_os_str();
}

Option<OsStr> Path::file_stem() const {
  Option<OsStr> name = file_name();
  if (name.is_none()) return None;
  path_internal::Split s = path_internal::rsplit_file_at_dot(*name);
  return s.before.is_some() ? s.before : s.after;
}

Option<OsStr> Path::extension() const {
  Option<OsStr> name = file_name();
  if (name.is_none()) return None;
  path_internal::Split s = path_internal::rsplit_file_at_dot(*name);
  if (s.before.is_none()) return None;
  return s.after;
}

// "/usr/lib/x" without "/usr" is "lib/x"; a base equal to the path leaves an empty path, and an
// empty base matches every path.
Result<Path, StripPrefixError> Path::strip_prefix(Path base) const {
  Option<Components> rest =
      path_internal::iter_after(components(), base.components(), [](Components& c) { return c.next(); });
  if (rest.is_none()) return Err(StripPrefixError{});
  return Ok(rest->as_path());
}

bool Path::starts_with(Path base) const {
  return path_internal::iter_after(components(), base.components(), [](Components& c) { return c.next(); })
      .is_some();
}

// Steps from the back, so whole components must agree: "/usr/lib" ends with "lib" but not with
// "/lib", whose root is compared with "usr" and differs.
bool Path::ends_with(Path child) const {
  return path_internal::iter_after(components(), child.components(), [](Components& c) { return c.next_back(); })
      .is_some();
}

PathBuf Path::join(Path p) const {
  PathBuf out = to_path_buf();
  out.push(p);
  return out;
}

PathBuf Path::with_file_name(OsStr name) const {
  PathBuf out = to_path_buf();
  out.set_file_name(name);
  return out;
}

PathBuf Path::with_extension(OsStr ext) const {
  PathBuf out = to_path_buf();
  out.set_extension(ext);
  return out;
}

// Status queries follow links; any failure (a dangling link included) answers false.
bool Path::exists() const { return fs::metadata(*this).is_ok(); }
bool Path::is_file() const {
  io::Result<fs::Metadata> m = fs::metadata(*this);
  // The order matters: the unchecked unwrap is reached only when the query succeeded.
  return m.is_ok() && m.unwrap_unchecked().is_file();
}
bool Path::is_dir() const {
  io::Result<fs::Metadata> m = fs::metadata(*this);
  return m.is_ok() && m.unwrap_unchecked().is_dir();
}

}  // namespace vrel::path

namespace vrel {

fmt::Result fmt::Debug<path::Path>::fmt(const path::Path& p, fmt::Formatter& f) {
  return sys_common::bytestring::debug_fmt_bytestring(p.as_bytes(), f);
}
fmt::Result fmt::Display<path::Display>::fmt(const path::Display& d, fmt::Formatter& f) {
  return fmt::Display<OsStr>::fmt(d.path().as_os_str(), f);
}
fmt::Result fmt::Debug<path::Display>::fmt(const path::Display& d, fmt::Formatter& f) {
  return fmt::Debug<path::Path>::fmt(d.path(), f);
}

fmt::Result fmt::Debug<path::Component>::fmt(const path::Component& c, fmt::Formatter& f) {
  using K = path::Component::Kind;
  switch (c.kind()) {
    case K::RootDir: return f.write_str("RootDir");
    case K::CurDir: return f.write_str("CurDir");
    case K::ParentDir: return f.write_str("ParentDir");
    case K::Normal: {
      OsStr name = c.as_os_str();
      return f.debug_tuple("Normal").field(name).finish();
    }
    case K::Prefix: {
      // The dereference relies on `as_prefix` being non-empty for exactly this kind.
      const path::PrefixComponent p = *c.as_prefix();
      return f.debug_tuple("Prefix").field(p).finish();
    }
  }
  return Ok();
}

fmt::Result fmt::Debug<path::Prefix>::fmt(const path::Prefix& p, fmt::Formatter& f) {
  using K = path::Prefix::Kind;
  // Read once for all kinds; each case below shows only the parts that belong to it.
  const OsStr a = p.first(), b = p.second();
  const u8 d = p.drive();
  switch (p.kind()) {
    case K::Verbatim: return f.debug_tuple("Verbatim").field(a).finish();
    case K::VerbatimUNC: return f.debug_tuple("VerbatimUNC").field(a).field(b).finish();
    case K::VerbatimDisk: return f.debug_tuple("VerbatimDisk").field(d).finish();
    case K::DeviceNS: return f.debug_tuple("DeviceNS").field(a).finish();
    case K::UNC: return f.debug_tuple("UNC").field(a).field(b).finish();
    case K::Disk: return f.debug_tuple("Disk").field(d).finish();
  }
  return Ok();
}

fmt::Result fmt::Debug<path::PrefixComponent>::fmt(const path::PrefixComponent& p, fmt::Formatter& f) {
  const OsStr raw = p.as_os_str();
  const path::Prefix parsed = p.kind();
  return f.debug_struct("PrefixComponent").field("raw", raw).field("parsed", parsed).finish();
}

namespace {
// The remaining items of a copy of `it`, as a list.
template <class I>
struct Remaining {
  I it;
};
}  // namespace

template <class I>
struct fmt::Debug<Remaining<I>> {
  static fmt::Result fmt(const Remaining<I>& r, fmt::Formatter& f) {
    // `next` consumes the iterator, so a copy is walked and printing leaves the original's
    // position unchanged.
    I it = r.it;
    auto list = f.debug_list();
    for (auto x = it.next(); x.is_some(); x = it.next()) list.entry(*x);
    return list.finish();
  }
};

fmt::Result fmt::Debug<path::Components>::fmt(const path::Components& c, fmt::Formatter& f) {
  return f.debug_tuple("Components").field(Remaining<path::Components>{c}).finish();
}
fmt::Result fmt::Debug<path::Iter>::fmt(const path::Iter& i, fmt::Formatter& f) {
  return f.debug_tuple("Iter").field(Remaining<path::Iter>{i}).finish();
}
// Shows only the path that comes next, without advancing or listing the parents after it.
fmt::Result fmt::Debug<path::Ancestors>::fmt(const path::Ancestors& a, fmt::Formatter& f) {
  return f.debug_struct("Ancestors").field("next", a.next_).finish();
}

fmt::Result fmt::Display<path::StripPrefixError>::fmt(const path::StripPrefixError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}
// The error carries no data; the `Unit` field is there to print the inner "()".
fmt::Result fmt::Debug<path::StripPrefixError>::fmt(const path::StripPrefixError&, fmt::Formatter& f) {
  return f.debug_tuple("StripPrefixError").field(Unit{}).finish();
}

}  // namespace vrel
