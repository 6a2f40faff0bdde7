// Thread-locals of the main thread around process exit: the destructors run when the main
// thread ends (after main returns, before the exit handlers), in first-access order; values
// without destructor stay usable to the very end.
#include "vrel/system/thread/local/local_key.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }

template <class K>
std::string show_int(const K& key) {
  auto r = key.try_with([](int& v) { return v; });
  return r.is_ok() ? std::to_string(r.unwrap()) : "already destroyed";
}

template <class K>
std::string state(const K& key) {
  return key.try_with([](auto&) {}).is_ok() ? "alive" : "already destroyed";
}

struct Loud {
  const char* name;  // null once moved from
  explicit Loud(const char* n) : name(n) {}
  Loud(Loud&& o) noexcept : name(o.name) { o.name = nullptr; }
  ~Loud();
};

VREL_THREAD_LOCAL(PLAIN, int, 41);
VREL_THREAD_LOCAL_CONST(CONSTANT, int, 7);
VREL_THREAD_LOCAL(FIRST, Loud, Loud("first"));
VREL_THREAD_LOCAL(SECOND, Loud, Loud("second"));

Loud::~Loud() {
  if (name == nullptr) return;
  if (std::strcmp(name, "first") == 0)
    say("drop first: plain=" + show_int(PLAIN) + " constant=" + show_int(CONSTANT) + " second=" + state(SECOND) + "\n");
  else
    say("drop second: plain=" + show_int(PLAIN) + " first=" + state(FIRST) + "\n");
}

void exit_handler() {
  say("exit handler: plain=" + show_int(PLAIN) + " constant=" + show_int(CONSTANT) + " first=" + state(FIRST) +
      " second=" + state(SECOND) + "\n");
}

// Constructed before main, so destroyed after the exit handler that main registers.
struct Speaker {
  ~Speaker() {
    say("static destructor: plain=" + show_int(PLAIN) + " constant=" + show_int(CONSTANT) + " first=" + state(FIRST) +
        "\n");
  }
} SPEAKER;

}  // namespace

int main() {
  FIRST.with([](Loud&) {});
  SECOND.with([](Loud&) {});
  PLAIN.with([](int& v) { ++v; });
  std::atexit(exit_handler);
  say("main done\n");
  return 0;
}
