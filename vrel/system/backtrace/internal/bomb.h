// `Bomb`: a guard around calls into user code made while walking the stack or resolving
// symbols, which must not unwind through the resolver.
//
//   { Bomb bomb;   callback(symbol);   bomb.disarm(); }
//
// Released while still armed (the callback unwound past it), it panics with "cannot panic
// during the backtrace function"; that panic happens during unwinding, so it ends the process.
#pragma once

#include "vrel/core/macros.h"

namespace vrel::backtrace::backtrace_internal {

class Bomb {
 public:
  Bomb() noexcept = default;
  Bomb(const Bomb&) = delete;
  Bomb& operator=(const Bomb&) = delete;
  ~Bomb() noexcept(false) {
    if (VREL_UNLIKELY(enabled_)) explode();
  }
  void disarm() noexcept { enabled_ = false; }

 private:
  [[noreturn]] VREL_COLD static void explode();
  bool enabled_ = true;
};

}  // namespace vrel::backtrace::backtrace_internal
