// A program started through the runtime, one scenario per argument (see the process tests in
// tests/system/rt/). Each prints what the test checks on standard output.
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/error.h"
#include "vrel/system/process/process.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/sys/unix/stack_overflow.h"
#include "vrel/system/sys/unix/thread.h"
#include "vrel/system/sys_common/at_exit.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/recurse.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vrel;

namespace {

void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }

// Output held back until shutdown, as a buffered standard output is: flushed by an exit hook.
std::string g_buffered;
void buffer_until_exit(const std::string& s) {
  static bool registered = sys_common::at_exit([] { say(g_buffered); });
  (void)registered;
  g_buffered += s;
}

// A thread set up as the runtime sets up the threads it starts: its alternate signal stack and
// its record with the guard below its stack; unnamed.
int overflow_in_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  auto body = [](void*) -> void* {
    sys::unix::stack_overflow::Handler h = sys::unix::stack_overflow::make_handler();
    sys_common::thread_info::set(sys::unix::thread::guard::current(), thread::Thread::new_(None));
    return reinterpret_cast<void*>(static_cast<intptr_t>(vrel_test::recurse(0)));
  };
  if (pthread_create(&t, &attr, body, nullptr) != 0) return 1;
  pthread_join(t, nullptr);
  return 0;
}

// Caps this process's address space at what it uses now plus `headroom` bytes.
bool limit_address_space(usize headroom) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return false;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1) break;
  std::fclose(f);
  if (kib == 0) return false;
  const rlimit lim{kib * 1024 + headroom, kib * 1024 + headroom};
  return setrlimit(RLIMIT_AS, &lim) == 0;
}

int identity() {
  thread::Thread t = thread::current();
  say(std::to_string(t.id().as_u64()) + " " + std::string(t.name().unwrap_or("-").data(), t.name().unwrap_or("-").len()) +
      "\n");
  thread::Thread again = thread::current();
  say(thread::Thread::ptr_eq(t, again) ? "same\n" : "different\n");
  return 0;
}

int descriptors() {
  char path[64] = {0};
  ssize_t n = readlink("/proc/self/fd/1", path, sizeof path - 1);
  if (n > 0) path[n] = 0;
  // Standard output is /dev/null: say it on standard error.
  std::string line = std::string("fd1 ") + path + " write " + std::to_string(write(1, "x", 1)) + "\n";
  (void)!write(2, line.data(), line.size());
  return 0;
}

int broken_pipe() {
  int p[2];
  if (pipe(p) != 0) return 1;
  close(p[0]);
  sys::unix::FileDesc w = sys::unix::FileDesc::new_(p[1]);
  const u8 byte = 'x';
  io::Result<usize> r = w.write(Slice<u8>(&byte, 1));
  if (r.is_ok()) return 1;
  say(r.unwrap_err_unchecked().kind() == io::ErrorKind::BrokenPipe ? "broken pipe\n" : "other error\n");
  return 0;
}

int hooks_chain() {
  // Each pass's hook registers the next one; the tenth pass's registration is refused.
  static int pass = 0;
  struct Next {
    static void run() {
      ++pass;
      const bool taken = sys_common::at_exit([] { run(); });
      say("pass " + std::to_string(pass) + (taken ? " queued\n" : " refused\n"));
    }
  };
  sys_common::at_exit([] { Next::run(); });
  // A hook released unrun still has its value destroyed.
  struct Probe {
    bool live = true;
    Probe() = default;
    Probe(Probe&& o) noexcept { o.live = false; }
    ~Probe() {
      if (live) say("probe released\n");
    }
  };
  sys_common::at_exit([p = Probe()] { say("first-pass hook\n"); });
  return 0;
}

int own_handlers() {
  // Installed before start-up (see main): the runtime must leave them, and make no alternate
  // stack since it took over neither signal.
  struct sigaction a {};
  sigaction(SIGSEGV, nullptr, &a);
  say(a.sa_handler == SIG_IGN ? "segv kept\n" : "segv replaced\n");
  sigaction(SIGBUS, nullptr, &a);
  say(a.sa_handler == SIG_IGN ? "bus kept\n" : "bus replaced\n");
  stack_t st{};
  sigaltstack(nullptr, &st);
  say((st.ss_flags & SS_DISABLE) ? "no altstack\n" : "altstack\n");
  return 0;
}

int ours_installed() {
  struct sigaction a {};
  sigaction(SIGSEGV, nullptr, &a);
  const bool segv = (a.sa_flags & SA_SIGINFO) && (a.sa_flags & SA_ONSTACK);
  sigaction(SIGBUS, nullptr, &a);
  const bool bus = (a.sa_flags & SA_SIGINFO) && (a.sa_flags & SA_ONSTACK);
  stack_t st{};
  sigaltstack(nullptr, &st);
  say(std::string(segv && bus ? "handlers" : "no handlers") + ((st.ss_flags & SS_DISABLE) ? " no altstack\n" : " altstack\n"));
  struct sigaction p {};
  sigaction(SIGPIPE, nullptr, &p);
  say(p.sa_handler == SIG_IGN ? "sigpipe ignored\n" : "sigpipe default\n");
  return 0;
}

int run(const std::string& mode) {
  if (mode == "exit3") return 3;
  if (mode == "identity") return identity();
  if (mode == "descriptors") return descriptors();
  if (mode == "broken_pipe") return broken_pipe();
  if (mode == "signals") return ours_installed();
  if (mode == "own_handlers") return own_handlers();
  if (mode == "hooks_chain") return hooks_chain();
  if (mode == "panic") {
    buffer_until_exit("written before the panic\n");
    VREL_PANIC("main failed with {}", 7);
  }
  if (mode == "exit") {
    buffer_until_exit("flushed by exit\n");
    process::exit(4);
  }
  if (mode == "abort") {
    buffer_until_exit("never shown\n");
    process::abort();
  }
  if (mode == "overflow") return vrel_test::recurse(0);
  if (mode == "overflow_within_as") {
    // Address space for about 64 MiB more than now: the stack runs out of it long before any
    // guard, with the stack growth refused just below its lowest page.
    if (!limit_address_space(64 << 20)) return 3;
    return vrel_test::recurse(0);
  }
  if (mode == "guard_distance") {
    const Option<sys::unix::thread::guard::Guard> g = sys_common::thread_info::stack_guard();
    pthread_attr_t attr;
    void* lowest = nullptr;
    size_t size = 0;
    if (g.is_none() || pthread_getattr_np(pthread_self(), &attr) != 0) return 3;
    (void)pthread_attr_getstack(&attr, &lowest, &size);
    pthread_attr_destroy(&attr);
    const usize top = reinterpret_cast<usize>(lowest) + size;
    say(std::to_string(top - g->start) + "\n");
    return 0;
  }
  if (mode == "overflow_thread") return overflow_in_thread();
  if (mode == "null") {
    volatile int* p = nullptr;
    return *p;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  if (mode == "own_handlers") {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGSEGV, &ign, nullptr);
    sigaction(SIGBUS, &ign, nullptr);
  }
  // "unlimited:<mode>": run <mode> afresh with no stack limit, as `ulimit -s unlimited` then
  // exec would (the host lays out a new process differently then). Exit 77: not allowed here.
  if (mode.rfind("unlimited:", 0) == 0) {
    const rlimit inf{RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_STACK, &inf) != 0) return 77;
    std::string next = mode.substr(10);
    char* args[] = {argv[0], next.data(), nullptr};
    execv("/proc/self/exe", args);
    return 2;
  }
  if (mode == "minus1") {
    // The machine-word result itself, not only the 8 bits of the exit status.
    auto main_fn = [] { return -1; };
    const rt::MainFn m{&main_fn, &rt::rt_internal::TABLE<decltype(main_fn)>};
    const isize r = rt::lang_start_internal(m, argc, reinterpret_cast<const u8* const*>(argv));
    say(std::to_string(r) + "\n");
    return static_cast<int>(r);
  }
  return rt::start(argc, argv, [&] { return run(mode); });
}
