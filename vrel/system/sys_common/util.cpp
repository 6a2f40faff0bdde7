#include "vrel/system/sys_common/util.h"

#include "vrel/core/fmt/write.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error_kind.h"
#include "vrel/system/sys/unix/os.h"
#include "vrel/system/sys/unix/stdio.h"
#include "vrel/system/thread/thread.h"

#include <cstring>

namespace vrel::sys_common::util {

namespace {

// Gathers text and hands it to the panic output stream in as few writes as it can. Writes go
// to `Stderr::write` directly rather than through `write_all`, whose fixed-text failures would
// allocate: a failed write drops its (platform) error and stops the output.
class ReportSink final : public fmt::Write {
 public:
  ReportSink() noexcept = default;
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;
  ~ReportSink() { flush(); }

  fmt::Result write_str(Str s) override {
    const u8* p = s.as_ptr();
    usize n = s.len();
    if (failed_) return Err(fmt::Error{});
    if (n > sizeof(buf_) - len_) {
      flush();
      // Too long for the buffer even when empty: straight through.
      if (n > sizeof(buf_)) {
        send(p, n);
        n = 0;
      }
    }
    if (n != 0) {
      std::memcpy(buf_ + len_, p, n);
      len_ += n;
    }
    if (failed_) return Err(fmt::Error{});
    return Ok();
  }

  void flush() noexcept {
    if (len_ != 0) send(buf_, len_);
    len_ = 0;
  }

 private:
  void send(const u8* p, usize n) noexcept {
    sys::unix::stdio::Stderr out = sys::unix::stdio::panic_output();
    while (n != 0 && !failed_) {
      io::Result<usize> r = out.write(Slice<u8>(p, n));
      if (VREL_LIKELY(r.is_ok())) {
        const usize k = r.unwrap_unchecked();
        if (k == 0 || k > n) {
          failed_ = true;
        } else {
          p += k;
          n -= k;
        }
      } else if (r.unwrap_err_unchecked().kind() != io::ErrorKind::Interrupted) {
        failed_ = true;
      }
    }
  }

  // Big enough for any of the runtime's one-line reports; small enough for a signal stack.
  u8 buf_[512];
  usize len_ = 0;
  bool failed_ = false;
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
  const thread::Thread t = thread::current();
  const Str name = t.name().unwrap_or("<unknown>");
  fmt::with_args<"\nthread '{}' has overflowed its stack\n">([](const fmt::Arguments& a) { dumb_print(a); }, name);
}

}  // namespace vrel::sys_common::util
