// A program started through the runtime that spawns threads, one scenario per argument (see
// tests/system/thread/process_test.cpp). Each prints what the test checks on standard output.
#include "vrel/alloc/string.h"
#include "vrel/core/panicking.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/sys_common/min_stack.h"
#include "vrel/system/thread/builder.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/recurse.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace vrel;

namespace {

void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }

std::string describe(const thread::Thread& t) {
  Option<Str> n = t.name();
  return std::to_string(t.id().as_u64()) + " " + (n.is_some() ? std::string(n->data(), n->len()) : "-");
}

size_t own_stack_size() {
  pthread_attr_t a;
  size_t size = 0;
  void* addr;
  if (pthread_getattr_np(pthread_self(), &a) == 0) {
    pthread_attr_getstack(&a, &addr, &size);
    pthread_attr_destroy(&a);
  }
  return size;
}

int run(const std::string& mode) {
  if (mode == "identity") {
    say("main " + describe(thread::current()) + "\n");
    std::string inside = std::move(thread::Builder::new_().name(String::from("worker")).spawn([] {
                                     return describe(thread::current());
                                   }).unwrap())
                             .join()
                             .unwrap();
    say("spawned " + inside + "\n");
    // A thread of the host's own: an unnamed record, made on first use, the same afterwards.
    pthread_t t;
    static std::string foreign;
    pthread_create(
        &t, nullptr,
        [](void*) -> void* {
          thread::Thread a = thread::current();
          foreign = describe(a) + (thread::Thread::ptr_eq(a, thread::current()) ? " same" : " different");
          return nullptr;
        },
        nullptr);
    pthread_join(t, nullptr);
    say("foreign " + foreign + "\n");
    return 0;
  }
  if (mode == "overflow") {
    Result<int, AnyBox> r = std::move(thread::Builder::new_().name(String::from("deep")).spawn([] {
                                        return vrel_test::recurse(0);
                                      }).unwrap())
                                .join();
    return r.is_ok() ? 0 : 1;  // not reached: the overflow ends the process
  }
  if (mode == "panic") {
    // Reported with the thread's name; the process goes on.
    Result<Unit, AnyBox> r = std::move(thread::Builder::new_().name(String::from("doomed")).spawn([] {
                                         panicking::panic("thread failed", Location{});
                                       }).unwrap())
                                 .join();
    say(r.is_err() ? "joined a panic\n" : "joined normally\n");
    return 0;
  }
  if (mode == "min_stack") {
    say("min_stack " + std::to_string(sys_common::min_stack()) + "\n");
    say("stack " + std::to_string(std::move(thread::spawn([] { return own_stack_size(); })).join().unwrap()) + "\n");
    // Read once: a later change is not seen.
    setenv("VREL_MIN_STACK", "131072", 1);
    say("min_stack " + std::to_string(sys_common::min_stack()) + "\n");
    say("stack " + std::to_string(std::move(thread::spawn([] { return own_stack_size(); })).join().unwrap()) + "\n");
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  return rt::start(argc, argv, [&] { return run(mode); });
}
