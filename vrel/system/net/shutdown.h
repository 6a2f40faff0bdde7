// `Shutdown`: which halves of a connection `shutdown` closes.
//
//   stream.shutdown(vrel::net::Shutdown::Write);   // the peer reads end of stream; we can still read
//
// `Read` (0), `Write` (1), `Both` (2): the values go to the platform's shutdown call as they
// are. `Debug` writes the member name.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

namespace vrel::net {

enum class Shutdown : u8 {
  Read = 0,
  Write = 1,
  Both = 2,
};

}  // namespace vrel::net

namespace vrel {
// "Read", "Write" or "Both".
template <>
struct fmt::Debug<net::Shutdown> {
  VREL_API static fmt::Result fmt(const net::Shutdown& s, fmt::Formatter& f);
};
}  // namespace vrel
