/*
 * Implements platform strings by forwarding to the inner byte buffer and wrapping its results
 * again; ordering and formatting work on the raw bytes, which need not be UTF-8.
 */
#include "vrel/system/ffi/os_str.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/str/lossy.h"
#include "vrel/system/sys_common/bytestring.h"

#include <cstring>

namespace vrel {

int OsStr::compare(const OsStr& o) const noexcept {
  const usize a = len(), b = o.len();
  const usize n = a < b ? a : b;
  // `memcmp` needs valid pointers even for a length of zero, so an empty side skips it and the
  // lengths decide.
  if (n != 0) {
    const int c = std::memcmp(data(), o.data(), n);
    if (c != 0) return c;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

OsString OsStr::to_os_string() const { return OsString::from_inner(inner_.to_owned()); }
OsString OsStr::to_owned() const { return to_os_string(); }
void OsStr::clone_into(OsString& target) const { inner_.clone_into(target.as_mut_inner()); }
BoxOsStr OsStr::into_boxed() const { return BoxOsStr::from(*this); }
OsString OsStr::to_ascii_lowercase() const { return OsString::from_inner(inner_.to_ascii_lowercase()); }
OsString OsStr::to_ascii_uppercase() const { return OsString::from_inner(inner_.to_ascii_uppercase()); }

Result<String, OsString> OsString::into_string() && {
  Result<String, Inner> r = std::move(inner_).into_string();
  // On failure the inner buffer comes back as the error and is wrapped again, so the caller keeps
  // the original string.
  if (r.is_err()) return Err(OsString(std::move(r).unwrap_err_unchecked()));
  return Ok(std::move(r).unwrap_unchecked());
}

BoxOsStr OsString::into_boxed_os_str() && { return BoxOsStr(std::move(inner_).into_box()); }

fmt::Result fmt::Display<OsStr>::fmt(const OsStr& s, fmt::Formatter& f) {
  // Display is lossy, putting U+FFFD for invalid sequences.
  return fmt::Display<str::Utf8Lossy>::fmt(str::Utf8Lossy::from_bytes(s.as_bytes()), f);
}
fmt::Result fmt::Debug<OsStr>::fmt(const OsStr& s, fmt::Formatter& f) {
  return sys_common::bytestring::debug_fmt_bytestring(s.as_bytes(), f);
}

}  // namespace vrel
