// The panic handler.
//
// Provisional form until unwinding exists: it writes the standard report line to standard
// error and aborts. Callers reach it only through the fixed name `vrel_begin_unwind`, so the
// full handler replaces this file without touching them.
#include "vrel/core/fmt/front.h"
#include "vrel/core/panic/panic_info.h"
#include "vrel/system/sys/unix/os.h"

namespace vrel {
namespace {
struct StderrSink final : fmt::Write {
  fmt::Result write_str(Str s) override {
    sys::unix::write_all_raw(2, s.as_ptr(), s.len());
    return Ok();
  }
};
}  // namespace
}  // namespace vrel

extern "C" void vrel_begin_unwind(const vrel::PanicInfo* info) {
  using namespace vrel;
  StderrSink err;
  const fmt::Arguments& msg = *info->message();
  (void)fmt::write<"thread '<unnamed>' panicked at '{}', {}\n">(err, msg, *info->location());
  sys::unix::abort_internal();
}
