#include "vrel/system/path/path_buf.h"

#include <cstdint>

namespace vrel::path {

bool PathBuf::views_own_block(Slice<u8> s) const noexcept {
  const Vec<u8>& v = inner_.as_inner().as_vec();
  if (s.is_empty() || v.capacity() == 0) return false;
  // (Compared as addresses: the view may point anywhere, and only ours matters.)
  const auto p = reinterpret_cast<uintptr_t>(s.data());
  const auto base = reinterpret_cast<uintptr_t>(v.as_ptr());
  return p >= base && p < base + v.capacity();
}

// An argument that views this path's own bytes would be overwritten, or freed, by the edit
// that reads it: edit with a copy instead.
void PathBuf::push_copy_of_own(Path p) {
  Vec<u8> copy = Vec<u8>::from_slice(p.as_bytes());
  push_unaliased(Path::from_bytes(copy.as_slice()));
}

void PathBuf::push_unaliased(Path p) {
  Vec<u8>& v = bytes();
  const bool need_sep = !v.is_empty() && v.as_ptr()[v.len() - 1] != '/';
  if (p.has_root()) {
    v.clear();
  } else if (need_sep) {
    v.push('/');
  }
  v.extend_from_slice(p.as_bytes());
}

void PathBuf::push(Path p) {
  if (VREL_UNLIKELY(views_own_block(p.as_bytes()))) return push_copy_of_own(p);
  push_unaliased(p);
}

bool PathBuf::pop() {
  Option<Path> parent = as_path().parent();
  if (parent.is_none()) return false;
  // (The parent is a view that starts where this path does.)
  bytes().truncate(parent->len());
  return true;
}

void PathBuf::set_file_name(OsStr name) {
  if (VREL_UNLIKELY(views_own_block(name.as_bytes()))) {
    Vec<u8> copy = Vec<u8>::from_slice(name.as_bytes());
    return set_file_name(OsStr::from_bytes(copy.as_slice()));
  }
  if (as_path().file_name().is_some()) (void)pop();
  push_unaliased(Path(name));
}

bool PathBuf::set_extension(OsStr ext) {
  if (VREL_UNLIKELY(views_own_block(ext.as_bytes()))) {
    Vec<u8> copy = Vec<u8>::from_slice(ext.as_bytes());
    return set_extension(OsStr::from_bytes(copy.as_slice()));
  }
  Option<OsStr> stem = as_path().file_stem();
  if (stem.is_none()) return false;
  Vec<u8>& v = bytes();
  v.truncate(static_cast<usize>(stem->data() + stem->len() - v.as_ptr()));
  if (!ext.is_empty()) {
    v.reserve_exact(ext.len() + 1);
    v.push('.');
    v.extend_from_slice(ext.as_bytes());
  }
  return true;
}

}  // namespace vrel::path
