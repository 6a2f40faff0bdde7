/*
 * Turns failed checks into a single call to the panic handler. Each entry shapes its text as
 * format arguments and ends in `panic_fmt`, which pairs them with the location in a stack object
 * and passes its address on.
 */
#include "vrel/core/panicking.h"

#include "vrel/abi.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panic/panic_info.h"

namespace vrel {

namespace panicking {

void panic(Str msg, const Location& loc) {
  const Str pieces[] = {msg};
  panic_fmt(fmt::Arguments::new_const(pieces), loc);
}

void panic_bounds_check(usize index, usize len, const Location& loc) {
  // The length is printed before the index, the reverse of the parameter order: index 7 with len 3
  // reads "the len is 3 but the index is 7".
  fmt::with_args<"index out of bounds: the len is {} but the index is {}">(
      [&](const fmt::Arguments& a) { panic_fmt(a, loc); }, len, index);
  __builtin_unreachable();
}

void panic_fmt(const fmt::Arguments& args, const Location& loc) {
  PanicInfo info(&args, loc);
  vrel_begin_unwind(&info);
}

}  // namespace panicking

namespace option {
void expect_failed(Str msg, const Location& loc) { panicking::panic(msg, loc); }

void expect_none_failed(Str msg, const void* value, fmt::FmtFn debug, const Location& loc) {
  result::unwrap_failed(msg, value, debug, loc);
}
}  // namespace option

namespace result {
namespace {
// A borrowed value with its `Debug` function, formatted as that value.
struct ErasedDebug {
  const void* value;
  fmt::FmtFn debug;
};
}  // namespace
}  // namespace result

template <>
struct fmt::Debug<result::ErasedDebug> {
  // Calls the stored function on the stored pointer, so `{:?}` prints the original value, not this
  // wrapper.
  static fmt::Result fmt(const result::ErasedDebug& e, fmt::Formatter& f) { return e.debug(e.value, f); }
};

namespace result {
void unwrap_failed(Str msg, const void* error, fmt::FmtFn debug, const Location& loc) {
  ErasedDebug e{error, debug};
  fmt::with_args<"{}: {:?}">([&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, msg, e);
  __builtin_unreachable();
}
}  // namespace result

}  // namespace vrel
