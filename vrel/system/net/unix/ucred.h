// `UCred`: who is at the other end of a local-domain stream, from `UnixStream::peer_cred`.
//
//   vrel::net::unix::UCred c = VREL_TRY(stream.peer_cred());
//   if (c.uid != getuid()) refuse();
//
// The effective user and group of the process that made the peer socket, as they were when it
// connected (or made the pair), and that process's id when the platform tells it. A plain
// value. `Debug`: UCred { uid: 501, gid: 20, pid: Some(42) }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

namespace vrel::net::unix {

struct UCred {
  u32 uid;
  u32 gid;
  Option<u32> pid;

  bool operator==(const UCred& o) const noexcept {
    return uid == o.uid && gid == o.gid && pid.is_some() == o.pid.is_some() && (pid.is_none() || *pid == *o.pid);
  }
};

}  // namespace vrel::net::unix

namespace vrel {
template <>
struct fmt::Debug<net::unix::UCred> {
  VREL_API static fmt::Result fmt(const net::unix::UCred& c, fmt::Formatter& f);
};
}  // namespace vrel
