// `Stdio`: what one of a child's standard streams is connected to: the parent's own stream
// (`inherit`), "/dev/null" (`null`), a new pipe whose other end the parent gets (`piped`), or a
// descriptor handed over (`from_raw_fd`, `from` an owned descriptor, an open file or another
// child's pipe end).
//
//   vrel::process::Command("/bin/sh").stdout(vrel::process::Stdio::piped()).stderr(vrel::process::Stdio::null());
//   vrel::process::Stdio s = vrel::process::Stdio::from(std::move(*first.stdout));   // a pipeline
//
// A `Stdio` that holds a descriptor owns it: the command that keeps the setting closes it when
// released, and the child gets its own copy when it starts (the parent's 0, 1 and 2 included,
// which is what makes a swap of output and error come out right). `from_raw_fd(-1)` is a
// contract violation and panics with the inequality-assertion message. Nothing blocks.
// Debug: Stdio { .. }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/types.h"
#include "vrel/system/fs/file.h"
#include "vrel/system/process/child_stdio.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/sys/unix/process/command.h"

#include <utility>

namespace vrel::process {

class VREL_API Stdio {
 public:
  using Inner = sys::unix::process::Stdio;

  static Stdio inherit() noexcept { return Stdio(Inner::inherit()); }
  static Stdio null() noexcept { return Stdio(Inner::null()); }
  static Stdio piped() noexcept { return Stdio(Inner::make_pipe()); }
  // Takes ownership of the descriptor `fd` (not -1).
  static Stdio from_raw_fd(i32 fd, Location loc = {}) { return from(sys::unix::FileDesc::new_(fd, loc)); }
  static Stdio from(sys::unix::FileDesc&& fd) noexcept { return Stdio(Inner::fd(std::move(fd))); }
  // The child reads or writes the file at its current position, shared with the parent's copies.
  static Stdio from(fs::File&& f) noexcept { return from(std::move(f).into_inner().into_fd()); }
  static Stdio from(ChildStdin&& p) noexcept { return from(std::move(p).into_inner().into_fd()); }
  static Stdio from(ChildStdout&& p) noexcept { return from(std::move(p).into_inner().into_fd()); }
  static Stdio from(ChildStderr&& p) noexcept { return from(std::move(p).into_inner().into_fd()); }

  Inner into_inner() && noexcept { return std::move(inner_); }
  const Inner& as_inner() const noexcept { return inner_; }

 private:
  explicit Stdio(Inner&& inner) noexcept : inner_(std::move(inner)) {}
  Inner inner_;
};

}  // namespace vrel::process

namespace vrel {
template <>
struct fmt::Debug<process::Stdio> {
  static fmt::Result fmt(const process::Stdio& s, fmt::Formatter& f) {
    return fmt::Debug<sys::unix::process::Stdio>::fmt(s.as_inner(), f);
  }
};
}  // namespace vrel
