// Backtraces in a program started through the runtime, one scenario per argument (see the
// process tests in tests/system/backtrace/). The call chains are kept out of line (and out of
// tail position) so that every function named here is a frame of its own; the source lines
// marked "// line: NAME" are where the tests expect each frame's position.
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/panicking.h"
#include "vrel/system/backtrace/backtrace.h"
#include "vrel/system/io/stdio_raw.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/backtrace/print.h"
#include "vrel/system/thread/spawn.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace vrel;

namespace {

void say(Str s) { (void)!write(1, s.data(), s.len()); }

[[gnu::noinline]] void keep() { asm volatile("" ::: "memory"); }

[[gnu::noinline]] void bt_leaf(int n) {
  keep();
  if (n >= 0) panicking::panic("boom", Location{});  // line: leaf
  keep();
}

[[gnu::always_inline]] inline void bt_inlined(int n) {
  bt_leaf(n + 1);  // line: inlined
}

[[gnu::noinline]] void bt_outer(int n) {
  bt_inlined(n);  // line: outer
  keep();
}

// (g++ does not see that the panic ends the recursion.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int bt_recurse(int depth) {
  if (depth <= 0) {
    keep();
    panicking::panic("deep", Location{});
  }
  const int r = bt_recurse(depth - 1);  // line: recurse
  keep();
  return r + 1;
}
#pragma GCC diagnostic pop

// What the capture scenario shows: the status, then Display and Debug of the value.
[[gnu::noinline]] void bt_capture() {
  backtrace::Backtrace bt = backtrace::Backtrace::capture();  // line: capture
  String s = format<"{:?}\n">(bt.status());
  say(s.as_str());
  keep();
}

[[gnu::noinline]] void bt_show(const backtrace::Backtrace& bt) {
  String s = format<"{:?}\n{}{:#}{:?}\n">(bt.status(), bt, bt, bt);
  say(s.as_str());
}

[[gnu::noinline]] void bt_force_capture() {
  bt_show(backtrace::Backtrace::force_capture());  // line: force
  keep();
}

// The panic backtrace printed outside any panic: no end marker is on the stack.
[[gnu::noinline]] void bt_print_short() {
  io::StderrRaw err = io::stderr_raw();
  (void)sys_common::backtrace::print(err, sys_common::backtrace::PrintFmt::Short);
  keep();
}

int run(const char* mode) {
  if (std::strcmp(mode, "panic") == 0) bt_outer(0);
  if (std::strcmp(mode, "deep") == 0) return bt_recurse(std::atoi(getenv("DEPTH")));
  if (std::strcmp(mode, "capture") == 0) bt_capture();
  if (std::strcmp(mode, "force_capture") == 0) bt_force_capture();
  if (std::strcmp(mode, "print_short") == 0) bt_print_short();
  if (std::strcmp(mode, "thread") == 0) {
    auto r = thread::spawn([] { bt_outer(0); }).join();
    say(r.is_err() ? Str("joined\n") : Str("wrong\n"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  return rt::start(argc, argv, [mode] { return run(mode); });
}
