// Stack frames and the stack walk: the return addresses of the calling thread, innermost first.
//
//   vrel::backtrace::trace_unsynchronized([](const vrel::backtrace::Frame& f) {
//     note(f.ip()); return true; });   // true: go on to the caller's frame
//
// A walk hands each frame to the callback as a Raw frame: a view of the unwinder's state,
// valid only during that call; `clone` turns it into a Cloned frame, a plain copy of its
// addresses that lives on. `ip` is the frame's instruction address (for every frame but the
// innermost, the return address into it), `sp` its canonical frame address, and
// `symbol_address` the start of the function it is in where the platform can tell, which on
// this one it cannot: it is `ip` itself. The walk starts at the frame that called
// `trace_unsynchronized` and ends at the outermost frame or when the callback returns false;
// it allocates nothing. "Unsynchronized": resolving or printing while walking needs the global
// backtrace lock ("vrel/system/backtrace/lock.h"), which the caller holds.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel::panic_unwind {
struct UnwindContext;
}

namespace vrel::backtrace {

class VREL_API Frame {
 public:
  // A plain copy of a frame's addresses.
  static constexpr Frame cloned(void* ip, void* sp, void* symbol_address) noexcept {
    return Frame(nullptr, ip, sp, symbol_address);
  }
  // (Made by the walk.)
  static constexpr Frame raw(panic_unwind::UnwindContext* ctx) noexcept { return Frame(ctx, nullptr, nullptr, nullptr); }

  void* ip() const noexcept;
  void* sp() const noexcept;
  void* symbol_address() const noexcept { return ip(); }
  bool is_raw() const noexcept { return ctx_ != nullptr; }
  // A Cloned frame with this frame's addresses.
  Frame clone() const noexcept { return cloned(ip(), sp(), symbol_address()); }

 private:
  constexpr Frame(panic_unwind::UnwindContext* ctx, void* ip, void* sp, void* sym) noexcept
      : ctx_(ctx), ip_(ip), sp_(sp), symbol_address_(sym) {}
  // Raw: `ctx_` is the unwinder's context and the addresses are unused; Cloned: `ctx_` is null.
  panic_unwind::UnwindContext* ctx_;
  void* ip_;
  void* sp_;
  void* symbol_address_;
};

}  // namespace vrel::backtrace

namespace vrel::backtrace::backtrace_internal {
VREL_API void trace_unsynchronized(bool (*f)(void* ctx, const Frame& frame), void* ctx);
}  // namespace vrel::backtrace::backtrace_internal

namespace vrel::backtrace {

// Calls `f(frame)` for each frame of the calling thread's stack until it returns false.
template <class F>
VREL_INLINE void trace_unsynchronized(F&& f) {
  using Fn = std::remove_reference_t<F>;
  backtrace_internal::trace_unsynchronized(
      [](void* ctx, const Frame& frame) -> bool { return (*static_cast<Fn*>(ctx))(frame); }, static_cast<void*>(&f));
}

}  // namespace vrel::backtrace

// Frame { ip: 0x..., symbol_address: 0x... }
template <>
struct vrel::fmt::Debug<vrel::backtrace::Frame> {
  VREL_API static fmt::Result fmt(const backtrace::Frame& frame, fmt::Formatter& f);
};
