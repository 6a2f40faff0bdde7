// The panic handler, the default report, and the catch side of a panic.
#include "vrel/system/panic/panicking.h"

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/write.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/system/backtrace/print.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/panic/internal/hook.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/process/process.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/sys_common/util.h"

#include <atomic>

namespace vrel::panicking {

namespace {

// FIRST_PANIC: true until the first report that printed the backtrace hint.
constinit std::atomic<bool> FIRST_PANIC{true};

// What follows the report line: the backtrace, or the one-time hint, or nothing.
struct ReportTail {
  sys_common::backtrace::BacktraceStyle style;
  bool hint;
};

// "thread panicked while ...": the double-panic verdicts, which end the process at once.
[[noreturn]] VREL_COLD void abort_double_panic(Str what) {
  fmt::with_args<"thread panicked while {}. aborting.\n">([](const fmt::Arguments& a) { sys_common::util::dumb_print(a); },
                                                          what);
  process::abort();
}

}  // namespace

}  // namespace vrel::panicking

template <>
struct vrel::fmt::Display<vrel::panicking::ReportTail> {
  static fmt::Result fmt(const panicking::ReportTail& t, fmt::Formatter& f) {
    using sys_common::backtrace::BacktraceStyle;
    switch (t.style) {
      // (Under the global backtrace lock, taken by `print`; output errors are ignored.)
      case BacktraceStyle::Short:
        (void)sys_common::backtrace::print(f, sys_common::backtrace::PrintFmt::Short);
        return Ok();
      case BacktraceStyle::Full:
        (void)sys_common::backtrace::print(f, sys_common::backtrace::PrintFmt::Full);
        return Ok();
      case BacktraceStyle::RuntimeDisabled:
        if (t.hint) return f.write_str("note: run with `VREL_BACKTRACE=1` environment variable to display a backtrace\n");
        return Ok();
      case BacktraceStyle::Disabled:
        break;
    }
    return Ok();
  }
};

namespace vrel::panicking {

// ---- the hook's slot --------------------------------------------------------------------

namespace hook_internal {
constinit RawHook HOOK{nullptr, nullptr};
constinit sync::StaticRWLock HOOK_LOCK;
}  // namespace hook_internal

// ---- the report ------------------------------------------------------------------------

void default_hook(const PanicInfo& info) {
  using sys_common::backtrace::BacktraceStyle;
  // A panic during unwinding always shows where it came from.
  const BacktraceStyle style =
      count_internal::local_count() >= 2 ? BacktraceStyle::Full : sys_common::backtrace::vrel_backtrace_env();

  const Location& location = *info.location();
  const AnyRef payload = info.payload();
  Str msg = "Box<Any>";
  if (const Str* s = payload.downcast_ref<Str>()) {
    msg = *s;
  } else if (const String* owned = payload.downcast_ref<String>()) {
    msg = owned->as_str();
  }

  Option<thread::Thread> thread = sys_common::thread_info::current_thread();
  const Str name = thread.is_some() ? thread->name().unwrap_or("<unnamed>") : Str("<unnamed>");

  const ReportTail tail{style, style == BacktraceStyle::RuntimeDisabled &&
                                   FIRST_PANIC.exchange(false, std::memory_order_seq_cst)};

  fmt::with_args<"thread '{}' panicked at '{}', {}\n{}">(
      [](const fmt::Arguments& report) {
        // Into this thread's capture if it has one (a capture slot already destroyed at
        // thread exit counts as none: the report must not fail for it), else standard error.
        // (The panic output stream, gathered into as few writes as it takes, so that the
        // reports of threads panicking at once do not interleave mid-line.)
        if (!io::print_to_buffer_if_capture_used(report)) sys_common::util::dumb_print(report);
      },
      name, msg, location, tail);
}

// ---- raising ---------------------------------------------------------------------------

void begin_panic_fmt(const fmt::Arguments& msg, Location loc) {
  PanicInfo info(&msg, loc);
  vrel_begin_unwind(&info);
}

void vrel_panic_without_hook(AnyBox payload) {
  count_internal::increase();
  RewrapBox holder(std::move(payload));
  BoxMeUp b = BoxMeUp::of(holder);
  vrel_panic(&b);
}

RawAnyBox try_cleanup(void* exception) {
  const RawAnyBox payload = __vrel_panic_cleanup(exception);
  count_internal::decrease();
  return payload;
}

}  // namespace vrel::panicking

// ---- fixed-name entry points -----------------------------------------------------------

using namespace vrel;

// (Its own frame: never inlined into a caller, nor specialized for one.)
#if defined(__clang__)
[[gnu::noinline]]
#else
[[gnu::noinline, gnu::noipa]]
#endif
void __vrel_end_short_backtrace(void (*f)(void*), void* data) {
  f(data);
  // Keeps the call from becoming a jump, so this frame stays on the stack under the panic.
  __asm__ volatile("" ::: "memory");
}

void vrel_begin_unwind(const PanicInfo* info) {
  const fmt::Arguments& msg = *info->message();
  const Location& loc = *info->location();
  panicking::end_short_backtrace([&] {
    if (Option<Str> text = msg.as_literal(); text.is_some()) {
      panicking::StrPanicPayload holder{*text};
      BoxMeUp payload = BoxMeUp::of(holder);
      vrel_panic_with_hook(&payload, &msg, &loc);
    } else {
      panicking::PanicPayload holder(msg);
      BoxMeUp payload = BoxMeUp::of(holder);
      vrel_panic_with_hook(&payload, &msg, &loc);
    }
  });
  __builtin_unreachable();
}

void vrel_panic_with_hook(BoxMeUp* payload, const fmt::Arguments* message, const Location* location) {
  using namespace vrel::panicking;
  const usize panics = count_internal::increase();

  // A hook that panicked while this thread was already unwinding: it cannot be trusted again.
  if (VREL_UNLIKELY(panics > 2)) abort_double_panic("processing panic");

  {
    using namespace hook_internal;
    PanicInfo info(message, *location);
    auto guard = HOOK_LOCK.read(*location);
    info.set_payload(payload->get());
    if (HOOK.table == nullptr) {
      default_hook(info);
    } else {
      HOOK.table->call(HOOK.data, &info);
    }
  }

  // A destructor run by unwinding panicked: the first panic cannot be finished.
  if (VREL_UNLIKELY(panics > 1)) abort_double_panic("panicking");

  vrel_panic(payload);
}

void vrel_panic(BoxMeUp* payload) {
  const u32 code = __vrel_start_panic(payload);
  sys_common::util::abort<"failed to initiate panic, error {}">(code);
}

void __vrel_fatal_runtime_error(const char* message, usize len) noexcept {
  sys_common::util::abort<"{}">(Str::from_raw_parts(message, len));
}
