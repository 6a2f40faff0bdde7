/*
 * Checks and builds NUL-terminated strings and formats them and the errors of refused bytes. The
 * checked constructors search for the first NUL, and the owning ones hand the refused vector back
 * in the error. Owned strings built from a vector all pass through `from_terminated`, which trims
 * the block until `len_` is also its allocated size. No capacity is stored, so `release` and
 * `into_bytes_with_nul` depend on that equality.
 */
#include "vrel/system/ffi/c_str.h"

#include "vrel/alloc/alloc.h"
#include "vrel/core/ascii/escape.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/io/error.h"
#include "vrel/system/memchr.h"

#include <cstring>

namespace vrel {

// ---- errors -----------------------------------------------------------------------------

io::Error NulError::into_io_error() const {
  return io::Error::new_(io::ErrorKind::InvalidInput, Str("data provided contains a nul byte"));
}

Str FromBytesWithNulError::description() const noexcept {
  return kind.tag == FromBytesWithNulErrorKind::Tag::InteriorNul ? Str("data provided contains an interior nul byte")
                                                                  : Str("data provided is not nul terminated");
}

fmt::Result fmt::Display<NulError>::fmt(const NulError& e, fmt::Formatter& f) {
  return fmt::write<"nul byte found in provided data at position: {}">(f.sink(), e.nul_position());
}
fmt::Result fmt::Debug<NulError>::fmt(const NulError& e, fmt::Formatter& f) {
  usize pos = e.nul_position();
  Slice<u8> bytes = e.bytes();
  return f.debug_tuple("NulError").field(pos).field(bytes).finish();
}

fmt::Result fmt::Debug<FromBytesWithNulErrorKind>::fmt(const FromBytesWithNulErrorKind& k, fmt::Formatter& f) {
  if (k.tag == FromBytesWithNulErrorKind::Tag::NotNulTerminated) return f.write_str("NotNulTerminated");
  return f.debug_tuple("InteriorNul").field(k.pos).finish();
}

fmt::Result fmt::Display<FromBytesWithNulError>::fmt(const FromBytesWithNulError& e, fmt::Formatter& f) {
  // The description is the whole text for a missing NUL and the prefix for an interior one, which
  // gains its position below.
  VREL_TRY(f.write_str(e.description()));
  if (e.kind.tag == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return fmt::write<" at byte pos {}">(f.sink(), e.kind.pos);
  return Ok();
}
fmt::Result fmt::Debug<FromBytesWithNulError>::fmt(const FromBytesWithNulError& e, fmt::Formatter& f) {
  return f.debug_struct("FromBytesWithNulError").field("kind", e.kind).finish();
}

fmt::Result fmt::Display<FromVecWithNulError>::fmt(const FromVecWithNulError& e, fmt::Formatter& f) {
  if (e.kind().tag == FromBytesWithNulErrorKind::Tag::InteriorNul)
    return fmt::write<"data provided contains an interior nul byte at pos {}">(f.sink(), e.kind().pos);
  return f.write_str("data provided is not nul terminated");
}
fmt::Result fmt::Debug<FromVecWithNulError>::fmt(const FromVecWithNulError& e, fmt::Formatter& f) {
  return f.debug_struct("FromVecWithNulError").field("error_kind", e.error_kind_).field("bytes", e.bytes_).finish();
}

fmt::Result fmt::Display<CString::IntoStringError>::fmt(const CString::IntoStringError& e, fmt::Formatter& f) {
  return f.write_str(e.description());
}
fmt::Result fmt::Debug<CString::IntoStringError>::fmt(const CString::IntoStringError& e, fmt::Formatter& f) {
  // Prints the wrapped `Utf8Error` itself through `.value`, so the `Wrapped` holder does not show
  // in the output.
  return f.debug_struct("IntoStringError").field("inner", e.inner_).field("error", e.error_.value).finish();
}

fmt::Result fmt::Debug<CStr>::fmt(const CStr& s, fmt::Formatter& f) {
  VREL_TRY(f.write_char('"'));
  // Escapes byte by byte without decoding, so invalid UTF-8 prints too; a failed write returns at
  // once, leaving the closing quote out.
  for (u8 b : s.to_bytes()) VREL_TRY(fmt::Display<ascii::EscapeDefault>::fmt(ascii::escape_default(b), f));
  return f.write_char('"');
}

// ---- CStr ---------------------------------------------------------------------------------

CStr CStr::from_ptr(const char* p) noexcept {
  // `strlen` leaves out the NUL but `len_` counts it: "main" gives 4 + 1 = 5.
  return CStr(p, std::strlen(p) + 1);
}

Result<CStr, FromBytesWithNulError> CStr::from_bytes_with_nul(Slice<u8> bytes) noexcept {
  Option<usize> nul = memchr::memchr(0, bytes);
  if (nul.is_none()) return Err(FromBytesWithNulError{FromBytesWithNulErrorKind::not_nul_terminated()});
  // The first NUL must be the last byte. For `a\0b\0` it is at 1 and 1 + 1 is not 4, so the result
  // is InteriorNul at 1; empty input has already been refused as not terminated.
  if (*nul + 1 != bytes.len()) return Err(FromBytesWithNulError{FromBytesWithNulErrorKind::interior_nul(*nul)});
  return Ok(from_bytes_with_nul_unchecked(bytes));
}

Result<Str, str::Utf8Error> CStr::to_str() const noexcept { return str::from_utf8(to_bytes()); }

String CStr::to_string_lossy() const {
  Slice<u8> bytes = to_bytes();
  // Only a starting size: U+FFFD takes three bytes in UTF-8, so the bytes 61 FF 62 become five and
  // the string grows.
  String out = String::with_capacity(bytes.len());
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(bytes).chunks()) {
    out.push_str(c.valid);
    // A chunk may end without broken bytes, as when valid text runs to the end; it then adds no
    // replacement character.
    if (!c.broken.is_empty()) out.push(U'\uFFFD');
  }
  return out;
}

CString CStr::to_owned() const { return CString::from_vec_with_nul_unchecked(Vec<u8>::from_slice(to_bytes_with_nul())); }

CStr CStr::from_index(usize i, Location loc) const {
  // Index `len_ - 1` is allowed and gives the empty string, so the result still holds the NUL. For
  // "abc", `len_` is 4: 3 passes, 4 panics.
  if (VREL_UNLIKELY(i >= len_)) panicking::panic_bounds_check(i, len_, loc);
  return CStr(ptr_ + i, len_ - i);
}

int CStr::compare(const CStr& o) const noexcept {
  const usize a = len_ - 1, b = o.len_ - 1;
  const usize n = a < b ? a : b;
  if (n != 0) {
    const int c = std::memcmp(ptr_, o.ptr_, n);
    if (c != 0) return c;
  }
  // The shared bytes are equal, so length decides: "ab" against "abc" compares two bytes, then
  // gives -1.
  return a < b ? -1 : a > b ? 1 : 0;
}

// ---- CString ------------------------------------------------------------------------------

CString::CString() : CString(from_vec_with_nul_unchecked(Vec<u8>{0})) {}

// The vector must already end in its only NUL; this is not checked here.
CString CString::from_terminated(Vec<u8>&& bytes) {
  // Makes capacity equal length. Without it, `release` would pass `dealloc` a size smaller than
  // the block.
  bytes.shrink_to_fit();
  Vec<u8>::RawParts raw = bytes.into_raw_parts();
  return CString(raw.ptr, raw.len);
}

Result<CString, NulError> CString::new_(Slice<u8> bytes) {
  // One spare byte, so that appending the NUL does not grow the block.
  Vec<u8> v = Vec<u8>::with_capacity(bytes.len() + 1);
  v.extend_from_slice(bytes);
  return new_(std::move(v));
}

Result<CString, NulError> CString::new_(Vec<u8>&& bytes) {
  Option<usize> nul = memchr::memchr(0, bytes.as_slice());
  // The error takes over the vector, so the caller can recover the bytes without a copy.
  if (nul.is_some()) return Err(NulError(*nul, std::move(bytes)));
  return Ok(from_vec_unchecked(std::move(bytes)));
}

CString CString::from_vec_unchecked(Vec<u8>&& bytes) {
  // Asks for just the one byte the NUL needs, since spare capacity would be trimmed again; after
  // the slice form of `new_` the room is already there.
  bytes.reserve_exact(1);
  bytes.push(0);
  return from_terminated(std::move(bytes));
}

Result<CString, FromVecWithNulError> CString::from_vec_with_nul(Vec<u8>&& bytes) {
  Option<usize> nul = memchr::memchr(0, bytes.as_slice());
  if (nul.is_none()) return Err(FromVecWithNulError(FromBytesWithNulErrorKind::not_nul_terminated(), std::move(bytes)));
  if (*nul + 1 != bytes.len())
    return Err(FromVecWithNulError(FromBytesWithNulErrorKind::interior_nul(*nul), std::move(bytes)));
  return Ok(from_terminated(std::move(bytes)));
}

CString CString::from_vec_with_nul_unchecked(Vec<u8>&& bytes) { return from_terminated(std::move(bytes)); }

// The string must come back with the length it had when given away. A NUL written earlier in it
// would shorten `len_`, and the block would later be freed with the wrong size.
CString CString::from_raw(char* p) noexcept { return CString(reinterpret_cast<u8*>(p), std::strlen(p) + 1); }

char* CString::into_raw() && noexcept {
  // Together with the null pointer below, this leaves the destructor nothing to free.
  len_ = 0;
  return reinterpret_cast<char*>(std::exchange(ptr_, nullptr));
}

Vec<u8> CString::into_bytes_with_nul() && noexcept {
  const usize n = std::exchange(len_, 0);
  // `n` serves as both length and capacity, which holds because the block was trimmed to its
  // length.
  return Vec<u8>::from_raw_parts(std::exchange(ptr_, nullptr), n, n);
}

Vec<u8> CString::into_bytes() && {
  Vec<u8> v = std::move(*this).into_bytes_with_nul();
  v.pop();
  return v;
}

Result<String, CString::IntoStringError> CString::into_string() && {
  // Checks through a borrowed view first, so on failure the string is still whole and can move
  // into the error.
  Result<Str, str::Utf8Error> text = as_c_str().to_str();
  if (text.is_err()) return Err(IntoStringError(std::move(*this), text.unwrap_err_unchecked()));
  return Ok(String::from_utf8_unchecked(std::move(*this).into_bytes()));
}

void CString::release() noexcept {
  // Null marks a string that was moved from or given away. The layout is rebuilt from `len_`, NUL
  // included, with alignment 1.
  if (ptr_ != nullptr) alloc::dealloc(ptr_, alloc::Layout::from_size_align_unchecked(len_, 1));
}

}  // namespace vrel
