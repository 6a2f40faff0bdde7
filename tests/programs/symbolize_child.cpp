// Symbolization in a program started through the runtime (see the process tests in
// tests/system/backtrace/): a resolve callback that panics.
#include "vrel/core/panicking.h"
#include "vrel/system/backtrace/symbolize.h"
#include "vrel/system/rt/rt.h"

#include <unistd.h>

using namespace vrel;

namespace {

[[gnu::noinline]] int somewhere(int x) {
  asm volatile("" ::: "memory");
  return x + 1;
}

int callback_panics() {
  void* at = reinterpret_cast<void*>(reinterpret_cast<u64>(&somewhere) + 1);
  backtrace::resolve(at, [](const backtrace::Symbol&) { panicking::panic("from the callback", Location{}); });
  (void)!write(1, "returned\n", 9);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return rt::start(argc, argv, [] { return callback_panics(); });
}
