#include "vrel/system/backtrace/internal/path.h"

namespace vrel::backtrace_internal::path {

Option<Slice<u8>> parent(Slice<u8> p) noexcept {
  usize i = p.len();
  while (i > 0 && p[i - 1] != '/') --i;
  if (i == 0) return None;
  // Trailing separators of the parent go, except the root's own.
  usize end = i - 1;
  while (end > 0 && p[end - 1] == '/') --end;
  return Slice<u8>(p.data(), end == 0 ? 1 : end);
}

Vec<u8> join(Slice<u8> a, Slice<u8> b) {
  Vec<u8> out = Vec<u8>::with_capacity(a.len() + 1 + b.len());
  out.extend_from_slice(a);
  if (!a.is_empty() && a[a.len() - 1] != '/') out.push('/');
  out.extend_from_slice(b);
  return out;
}

Option<sys::unix::Mmap> map_file(Slice<u8> p) noexcept {
  Result<CString, NulError> c = CString::new_(p);
  if (c.is_err()) return None;
  return sys::unix::Mmap::map(c.unwrap_unchecked().as_c_str());
}

}  // namespace vrel::backtrace_internal::path
