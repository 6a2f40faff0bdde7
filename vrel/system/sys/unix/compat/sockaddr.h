// The shape of the platform's socket address records on this host, for the address types that
// are those records without including the platform headers.
//
//   u16 head = vrel::sys::unix::compat::SOCKADDR_HEAD_INET;   // the first two bytes of a sockaddr_in
//   static_assert(sizeof(SocketAddrV4) == vrel::sys::unix::compat::SOCKADDR_IN_SIZE);
//
// Every record starts with a 16-bit word (read in the host's byte order) that names its
// family; the heads below are that word for each family the library makes. Sizes and offsets
// are this host's own; each is checked against the real record in compat/sockaddr.cpp, so a
// host that differs fails to build instead of passing malformed records to the kernel.
#pragma once

#include "vrel/core/types.h"

namespace vrel::sys::unix::compat {

// (This host's records begin with a 16-bit family field where macOS has a length byte and a family byte.)
inline constexpr u16 SOCKADDR_HEAD_INET = 2;    // AF_INET
inline constexpr u16 SOCKADDR_HEAD_INET6 = 10;  // AF_INET6
inline constexpr u16 SOCKADDR_HEAD_UNIX = 1;    // AF_UNIX

inline constexpr usize SOCKADDR_IN_SIZE = 16;        // sizeof(sockaddr_in)
inline constexpr usize SOCKADDR_IN6_SIZE = 28;       // sizeof(sockaddr_in6)
inline constexpr usize SOCKADDR_STORAGE_SIZE = 128;  // sizeof(sockaddr_storage)
inline constexpr usize SOCKADDR_ALIGN = 4;           // alignof(sockaddr_in), alignof(sockaddr_in6)

// sockaddr_un: the family word, then the path field. (This host's path field is 108 bytes
// where macOS has 104; the library keeps macOS's limit and sizes its buffers by this record.)
inline constexpr usize SOCKADDR_UN_SIZE = 110;      // sizeof(sockaddr_un)
inline constexpr usize SOCKADDR_UN_PATH_OFFSET = 2;  // offsetof(sockaddr_un, sun_path)

}  // namespace vrel::sys::unix::compat
