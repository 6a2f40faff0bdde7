#include "vrel/system/backtrace/internal/path.h"

#include "vrel/system/path/path.h"

namespace vrel::backtrace::backtrace_internal::path {

Option<Slice<u8>> parent(Slice<u8> p) noexcept {
  Option<vrel::path::Path> up = vrel::path::Path::from_bytes(p).parent();
  // A bare name's parent is the empty path, which names no directory to search.
  if (!up || up->as_bytes().is_empty()) return None;
  return up->as_bytes();
}

Vec<u8> join(Slice<u8> a, Slice<u8> b) {
  return vrel::path::Path::from_bytes(a).join(vrel::path::Path::from_bytes(b)).into_os_string().into_vec();
}

Option<sys::unix::Mmap> map_file(Slice<u8> p) noexcept {
  Result<CString, NulError> c = CString::new_(p);
  if (c.is_err()) return None;
  return sys::unix::Mmap::map(c.unwrap_unchecked().as_c_str());
}

}  // namespace vrel::backtrace::backtrace_internal::path
