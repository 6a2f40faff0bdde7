// The platform's descriptor-to-descriptor file copy, `fcopyfile`, and its copy state.
//
//   copyfile_state_t s = copyfile_state_alloc();
//   fcopyfile(from_fd, to_fd, s, COPYFILE_ALL);   off_t n; copyfile_state_get(s, COPYFILE_STATE_COPIED, &n);
//   copyfile_state_free(s);
//
// COPYFILE_DATA copies the bytes from the source's current position to its end, written at the
// destination's current position; COPYFILE_XATTR copies the extended attributes (those the
// destination's file system refuses are left out); COPYFILE_STAT and COPYFILE_ACL (together
// COPYFILE_SECURITY) give the destination the source's permission bits. The state records the
// number of data bytes copied (COPYFILE_STATE_COPIED, read into an `off_t`). Each call returns 0
// or -1 with `errno` set; a failure part-way leaves what was written. The copy blocks as the
// two files do.
#pragma once

#include <sys/types.h>

#include <cstdint>

// (The host has no copyfile; the data goes through its in-kernel copy, copy_file_range, and
// through plain reads and writes where that is refused, e.g. across file systems or into a FIFO.)
struct vrel_copyfile_state;
using copyfile_state_t = vrel_copyfile_state*;
using copyfile_flags_t = std::uint32_t;

inline constexpr copyfile_flags_t COPYFILE_ACL = 1u << 0;
inline constexpr copyfile_flags_t COPYFILE_STAT = 1u << 1;
inline constexpr copyfile_flags_t COPYFILE_XATTR = 1u << 2;
inline constexpr copyfile_flags_t COPYFILE_DATA = 1u << 3;
inline constexpr copyfile_flags_t COPYFILE_SECURITY = COPYFILE_STAT | COPYFILE_ACL;
inline constexpr copyfile_flags_t COPYFILE_ALL = COPYFILE_SECURITY | COPYFILE_XATTR | COPYFILE_DATA;
inline constexpr std::uint32_t COPYFILE_STATE_COPIED = 8;

extern "C" {
copyfile_state_t copyfile_state_alloc(void) noexcept;
int copyfile_state_free(copyfile_state_t state) noexcept;
int copyfile_state_get(copyfile_state_t state, std::uint32_t flag, void* dst) noexcept;
int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags) noexcept;
}
