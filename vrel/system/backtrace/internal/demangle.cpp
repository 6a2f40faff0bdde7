/*
 * Turns raw symbol names into readable ones and cuts hash suffixes. demangle filters and
 * normalizes the name before the host's demangler sees it; without_hash works separately on text
 * and returns a view into its argument.
 */
#include "vrel/system/backtrace/internal/demangle.h"

#include "vrel/core/str/validations.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/sys/unix/demangle.h"

namespace vrel::backtrace::backtrace_internal {

Option<String> demangle(Slice<u8> raw) {
  if (str::from_utf8(raw).is_err()) return None;
  Slice<u8> m = raw;
  if (m.len() >= 3 && m[0] == '_' && m[1] == '_' && m[2] == 'Z') m = Slice<u8>(m.data() + 1, m.len() - 1);
  if (m.len() < 3 || m[0] != '_' || m[1] != 'Z') return None;
  // A name with a zero byte inside cannot become a C string and gives None.
  Result<CString, NulError> c = CString::new_(m);
  if (c.is_err()) return None;
  return sys::unix::demangle_cxx(c.unwrap_unchecked().as_c_str());
}

Str without_hash(Str s) noexcept {
  constexpr usize HASH = 3 + 16;  // "::h" and the digits
  if (s.len() < HASH) return s;
  // "a::b::h0123456789abcdef" has 23 bytes, so at is 4 and "a::b" remains.
  const usize at = s.len() - HASH;
  if (s.byte(at) != ':' || s.byte(at + 1) != ':' || s.byte(at + 2) != 'h') return s;
  for (usize i = at + 3; i < s.len(); ++i) {
    const u8 c = s.byte(i);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return s;
  }
  return s.slice_unchecked(0, at);
}

}  // namespace vrel::backtrace::backtrace_internal
