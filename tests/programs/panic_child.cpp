// Panics in a program started through the runtime, one scenario per argument (see the process
// tests in tests/system/panic/).
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/panicking.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/thread/thread.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace vrel;

namespace {

// Writes straight to the descriptor with no stdio buffer, so the text is already out if a later
// panic ends the process. The `(void)!` discards a result the compiler may warn about.
void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }
void err(const std::string& s) { (void)!write(2, s.data(), s.size()); }

std::string text(const PanicInfo& info) {
  String s = format<"{}">(info);
  return std::string(s.data(), s.len());
}

// Destructors are noexcept by default, and an unwind leaving one would then end in std::terminate;
// `noexcept(false)` lets this panic travel out of the destructor.
struct PanicsWhenDropped {
  ~PanicsWhenDropped() noexcept(false) { panicking::panic("second", Location{}); }
};

// The check between the panics needs both a caught error and a thread no longer counted as
// panicking; the second panic has no catch here and leaves through `run`.
int caught_then_uncaught() {
  auto r = panic::catch_unwind([] { panicking::panic("first", Location{}); });
  say(r.is_err() && !thread::panicking() ? "caught, not panicking\n" : "wrong\n");
  panicking::panic("second", Location{});
}

// `p` is destroyed while "first" unwinds this frame, so "second" starts during that unwinding.
int drop_panics() {
  PanicsWhenDropped p;
  panicking::panic("first", Location{});
}

// The hook prints before it panics, so each entry into it leaves a line on standard error.
int hook_panics() {
  panic::set_hook([](const PanicInfo& info) {
    err("hook: " + text(info) + "\n");
    panicking::panic("from the hook", Location{});
  });
  panicking::panic("first", Location{});
}

// Replaces the hook from inside the running hook; the line printed first shows that the hook was
// reached.
int set_hook_in_hook() {
  panic::set_hook([](const PanicInfo& info) {
    err("hook: " + text(info) + "\n");
    panic::set_hook([](const PanicInfo&) {});
  });
  panicking::panic("first", Location{});
}

// The caught payload is moved out of `r` and unwinds again; "resuming" separates the output of the
// two stages.
int resume() {
  auto r = panic::catch_unwind([] { panicking::panic("quiet", Location{}); });
  err("resuming\n");
  panic::resume_unwind(std::move(r).unwrap_err());
}

// The end marker is a frame of its own, under the hook.
int marker() {
  panic::set_hook([](const PanicInfo&) {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    bool seen = false;
    for (int i = 0; i < n; ++i) {
      Dl_info d{};
      // Return addresses point past the call, possibly into the next function when the call comes
      // last; one byte back lands inside the caller.
      if (dladdr(reinterpret_cast<char*>(frames[i]) - 1, &d) != 0 && d.dli_sname != nullptr &&
          std::strcmp(d.dli_sname, "__vrel_end_short_backtrace") == 0)
        seen = true;
    }
    say(seen ? "marker on the stack\n" : "no marker\n");
  });
  auto r = panic::catch_unwind([] { panicking::panic("marked", Location{}); });
  (void)panic::take_hook();
  return r.is_err() ? 0 : 1;
}

int exports() {
  const char* names[] = {"vrel_begin_unwind",   "vrel_panic",           "vrel_panic_with_hook",
                         "__vrel_end_short_backtrace", "__vrel_start_panic", "__vrel_panic_cleanup",
                         "__vrel_drop_panic",   "__vrel_foreign_exception", "vrel_eh_personality", "__vrel_try", "vrel_lang_start"};
  // The count becomes the result, so 0 means that every name was found.
  int missing = 0;
  for (const char* n : names) {
    if (dlsym(RTLD_DEFAULT, n) == nullptr) {
      say(std::string("missing ") + n + "\n");
      ++missing;
    }
  }
  return missing;
}

int run(const std::string& mode) {
  if (mode == "twice") return caught_then_uncaught();
  if (mode == "drop") return drop_panics();
  if (mode == "hook_panics") return hook_panics();
  if (mode == "set_hook_in_hook") return set_hook_in_hook();
  if (mode == "resume") return resume();
  // Carries an int as its payload instead of a message.
  if (mode == "box_any") panic::panic_any(42);
  if (mode == "marker") return marker();
  if (mode == "exports") return exports();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  // No catch point at all: unwinding finds nothing and cannot start.
  if (mode == "no_runtime") panicking::panic("nobody catches this", Location{});
  return rt::start(argc, argv, [&] { return run(mode); });
}
