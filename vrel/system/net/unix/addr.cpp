/*
 * Builds and reads Unix socket addresses as raw platform records plus a valid length. Every
 * address starts as a zeroed record holding just the family, and the factories then copy in a
 * received record or a path. The readers go by the length and the first path byte to tell a
 * pathname from an unnamed address.
 */
#include "vrel/system/net/unix/addr.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/system/ffi/c_str.h"

#include <cstring>

namespace vrel::net::unix {

namespace {
VREL_COLD io::Error invalid_input(Str text) { return io::Error::new_(io::ErrorKind::InvalidInput, text); }

u16 head_of(const u8* record) noexcept {
  u16 head;
  std::memcpy(&head, record, sizeof head);
  return head;
}
}  // namespace

// A length that stops at the path field is what marks the address as unnamed.
SocketAddr::SocketAddr() noexcept : record_{}, terminator_(0), len_(static_cast<u32>(PATH_OFFSET)) {
  const u16 head = sys::unix::compat::SOCKADDR_HEAD_UNIX;
  std::memcpy(record_, &head, sizeof head);
}

io::Result<SocketAddr> SocketAddr::from_parts(const void* record, u32 len) noexcept {
  SocketAddr a;
  // No path at all: the peer was never bound.
  if (len == 0) return Ok(a);
  // The stored length is this clamped one, so later reads stay inside `record_` even when the
  // platform reports a longer address.
  const usize n = len < RECORD_SIZE ? len : RECORD_SIZE;
  std::memcpy(a.record_, record, n);
  // The size test comes first: a one-byte record cannot hold the two-byte family.
  if (n < sizeof(u16) || head_of(a.record_) != sys::unix::compat::SOCKADDR_HEAD_UNIX)
    return Err(invalid_input("file descriptor did not correspond to a Unix socket"));
  a.len_ = static_cast<u32>(n);
  return Ok(a);
}

io::Result<SocketAddr> SocketAddr::from_path(Slice<u8> path) noexcept {
  if (!path.is_empty() && std::memchr(path.data(), 0, path.len()) != nullptr)
    return Err(invalid_input("paths may not contain interior null bytes"));
  // The longest accepted path is 103 bytes, which leaves room for the NUL.
  if (path.len() >= SUN_PATH_LIMIT) return Err(invalid_input("path must be shorter than SUN_LEN"));
  SocketAddr a;
  if (!path.is_empty()) std::memcpy(a.record_ + PATH_OFFSET, path.data(), path.len());
  // The extra one counts the terminating NUL, already present because the record starts zeroed.
  // "/tmp/s" gives PATH_OFFSET + 7, and `path_len` later finds the NUL and returns 6. An empty
  // path adds nothing and stays unnamed.
  a.len_ = static_cast<u32>(PATH_OFFSET + path.len() + (path.is_empty() ? 0 : 1));
  return Ok(a);
}

usize SocketAddr::path_len() const noexcept {
  if (len_ <= PATH_OFFSET) return 0;
  // The path field holds a C string: the terminating NUL the length counts is not part of the
  // path (and a path that fills the whole field has none).
  const usize field = len_ - PATH_OFFSET;
  const void* nul = std::memchr(record_ + PATH_OFFSET, 0, field);
  return nul == nullptr ? field : static_cast<usize>(static_cast<const u8*>(nul) - (record_ + PATH_OFFSET));
}

bool SocketAddr::is_unnamed() const noexcept { return len_ <= PATH_OFFSET || record_[PATH_OFFSET] == 0; }

Option<UnixPath> SocketAddr::as_pathname() const noexcept {
  if (is_unnamed()) return None;
  return Some(net_internal::path_from_bytes(record_ + PATH_OFFSET, path_len()));
}

}  // namespace vrel::net::unix

namespace vrel {
fmt::Result fmt::Debug<net::unix::SocketAddr>::fmt(const net::unix::SocketAddr& a, fmt::Formatter& f) {
  const Option<net::unix::UnixPath> path = a.as_pathname();
  if (path.is_none()) return f.write_str("(unnamed)");
  VREL_TRY(fmt::Debug<net::unix::UnixPath>::fmt(*path, f));
  return f.write_str(" (pathname)");
}
}  // namespace vrel
