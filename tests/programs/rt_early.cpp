// A C++ program that uses the library before the runtime starts: a static constructor catches
// a panic (whose report asks for the thread's name) and keeps `thread::current()`. Start-up
// must take that record over as the main thread's instead of refusing it.
//
//   rt_early identity   prints "<id> <name> same|different guard|no-guard"
//   rt_early overflow   recurses until the main stack overflows
#include "vrel/core/str/str.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/panic/panicking.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/recurse.h"

#include <unistd.h>

#include <string>

using namespace vrel;

namespace {

void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }

struct Early {
  Option<thread::Thread> seen;
  bool caught = false;
  Early() {
    caught = panic::catch_unwind([] { panicking::begin_panic(Str("before start")); }).is_err();
    seen = thread::current();
  }
};
Early EARLY;

int identity() {
  thread::Thread t = thread::current();
  const Str name = t.name().unwrap_or("-");
  std::string line = std::to_string(t.id().as_u64()) + " " + std::string(name.data(), name.len());
  line += EARLY.seen.is_some() && thread::Thread::ptr_eq(*EARLY.seen, t) ? " same" : " different";
  line += sys_common::thread_info::stack_guard().is_some() ? " guard" : " no-guard";
  say(line + (EARLY.caught ? " caught\n" : " not-caught\n"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  return rt::start(argc, argv, [&] {
    if (mode == "identity") return identity();
    if (mode == "overflow") return vrel_test::recurse(0);
    return 2;
  });
}
