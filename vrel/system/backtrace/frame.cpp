/*
 * Reads frame addresses and drives the stack walk through the unwinder. The unwinder calls
 * trace_fn for each frame, which wraps the context as a Raw frame, passes it to the caller's
 * callback and turns the answer into a reason code.
 */
#include "vrel/system/backtrace/frame.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/panic_unwind/unwinder.h"

namespace vrel::backtrace {

// A null ctx_ marks a Cloned frame, which answers from its stored copy; a Raw one asks the
// unwinder on each call.
void* Frame::ip() const noexcept {
  if (ctx_ == nullptr) return ip_;
  return reinterpret_cast<void*>(panic_unwind::uw::get_ip(ctx_));
}

void* Frame::sp() const noexcept {
  if (ctx_ == nullptr) return sp_;
  return reinterpret_cast<void*>(panic_unwind::uw::get_cfa(ctx_));
}

}  // namespace vrel::backtrace

namespace vrel::backtrace::backtrace_internal {

namespace {
// Packs the callback and its context into the single pointer that the unwinder passes along.
struct Walk {
  bool (*f)(void* ctx, const Frame& frame);
  void* ctx;
};

panic_unwind::UnwindReasonCode trace_fn(panic_unwind::UnwindContext* uctx, void* arg) {
  Walk& w = *static_cast<Walk*>(arg);
  const Frame frame = Frame::raw(uctx);
  // Any code other than _URC_NO_REASON makes the unwinder stop.
  return w.f(w.ctx, frame) ? panic_unwind::UnwindReasonCode::_URC_NO_REASON
                           : panic_unwind::UnwindReasonCode::_URC_FAILURE;
}
}  // namespace

// (Never inlined, so the walk's first frame is always this function's own.)
VREL_NOINLINE void trace_unsynchronized(bool (*f)(void* ctx, const Frame& frame), void* ctx) {
  Walk w{f, ctx};
  (void)panic_unwind::uw::backtrace(&trace_fn, &w);
}

}  // namespace vrel::backtrace::backtrace_internal

vrel::fmt::Result vrel::fmt::Debug<vrel::backtrace::Frame>::fmt(const backtrace::Frame& frame, fmt::Formatter& f) {
  void* const ip = frame.ip();
  void* const sym = frame.symbol_address();
  return f.debug_struct("Frame").field("ip", ip).field("symbol_address", sym).finish();
}
