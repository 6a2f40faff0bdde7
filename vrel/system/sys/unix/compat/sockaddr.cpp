// The record facts of compat/sockaddr.h, checked against the host's own records.
#include "vrel/system/sys/unix/compat/sockaddr.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>

namespace vrel::sys::unix::compat {

namespace {
// The first 16-bit word of a record whose family field holds `family`.
constexpr u16 head_of(sa_family_t family) noexcept { return static_cast<u16>(family); }
}  // namespace

static_assert(sizeof(sa_family_t) == 2, "the family field is the record's first 16-bit word");
static_assert(head_of(AF_INET) == SOCKADDR_HEAD_INET);
static_assert(head_of(AF_INET6) == SOCKADDR_HEAD_INET6);
static_assert(head_of(AF_UNIX) == SOCKADDR_HEAD_UNIX);

static_assert(sizeof(sockaddr_in) == SOCKADDR_IN_SIZE && alignof(sockaddr_in) == SOCKADDR_ALIGN);
static_assert(sizeof(sockaddr_in6) == SOCKADDR_IN6_SIZE && alignof(sockaddr_in6) == SOCKADDR_ALIGN);
static_assert(sizeof(sockaddr_storage) == SOCKADDR_STORAGE_SIZE);
static_assert(offsetof(sockaddr_in, sin_family) == 0 && offsetof(sockaddr_in6, sin6_family) == 0);
static_assert(sizeof(sockaddr_un) == SOCKADDR_UN_SIZE);
static_assert(offsetof(sockaddr_un, sun_family) == 0 && offsetof(sockaddr_un, sun_path) == SOCKADDR_UN_PATH_OFFSET);

}  // namespace vrel::sys::unix::compat
