#include "vrel/system/sys_common/util.h"

#include "vrel/core/fmt/write.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/os.h"
#include "vrel/system/thread/thread.h"

namespace vrel::sys_common::util {

namespace {
struct ReportSink final : fmt::Write {
  fmt::Result write_str(Str s) override {
    sys::unix::write_all_raw(2, s.as_ptr(), s.len());
    return Ok();
  }
};
}  // namespace

void dumb_print(const fmt::Arguments& args) {
  ReportSink out;
  (void)fmt::write(out, args);
}

void abort(const fmt::Arguments& message) noexcept {
  fmt::with_args<"fatal runtime error: {}\n">([](const fmt::Arguments& a) { dumb_print(a); }, message);
  sys::unix::abort_internal();
}

void report_overflow() {
  thread::Thread t = thread::current();
  const Str name = t.name().unwrap_or("<unknown>");
  fmt::with_args<"\nthread '{}' has overflowed its stack\n">([](const fmt::Arguments& a) { dumb_print(a); }, name);
}

}  // namespace vrel::sys_common::util
