// Thread-locals across real thread exits: destructor order, access after destruction, values
// created during the exit, values without destructor, and racing creation of platform keys.
#include "vrel/system/thread/local/local_key.h"
#include "vrel/system/thread/local/static_key.h"

#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>


namespace {

// What the exiting thread did, in order. A plain native thread-local pointer (trivially
// destructible) so that it is valid through the whole exit; the log outlives the thread and
// is read after the join.
thread_local std::string* LOG = nullptr;
void note(const std::string& s) {
  if (LOG != nullptr) *LOG += s + ";";
}

// Runs `body` on a new thread and returns what its body and exit logged.
std::string on_thread(std::function<void()> body) {
  struct Job {
    std::function<void()> body;
    std::string log;
  } job{std::move(body), {}};
  pthread_t th;
  int r = pthread_create(
      &th, nullptr,
      [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        LOG = &j->log;
        j->body();
        return nullptr;
      },
      &job);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(pthread_join(th, nullptr), 0);
  return job.log;
}

// A value that runs `on_drop` when the thread's own copy dies (moved-from shells stay quiet).
struct Hooked {
  const char* name;
  void (*on_drop)();
  Hooked(const char* n, void (*f)()) : name(n), on_drop(f) { note(std::string("init ") + n); }
  Hooked(Hooked&& o) noexcept : name(o.name), on_drop(o.on_drop) { o.on_drop = nullptr; }
  ~Hooked() {
    if (on_drop == nullptr) return;
    note(std::string("drop ") + name);
    on_drop();
  }
};

template <class K>
std::string look(const char* name, const K& key) {
  auto r = key.try_with([](Hooked& h) { return std::string(h.name); });
  return std::string(name) + (r.is_ok() ? " alive" : " gone");
}

void drop_a();
void drop_b();
void drop_c();
void drop_d();

VREL_THREAD_LOCAL(A, Hooked, Hooked("A", &drop_a));
VREL_THREAD_LOCAL(B, Hooked, Hooked("B", &drop_b));
VREL_THREAD_LOCAL(C, Hooked, Hooked("C", &drop_c));
VREL_THREAD_LOCAL(D, Hooked, Hooked("D", &drop_d));
VREL_THREAD_LOCAL(PLAIN, int, 100);
VREL_THREAD_LOCAL_CONST(CONSTANT, long, 5);
VREL_THREAD_LOCAL(LATE_PLAIN, int, 7);

void drop_a() { note(look("B", B)); }
void drop_b() { note(look("A", A)); }
// Reaches D for the first time while the thread exits.
void drop_c() { note(look("D", D)); }
void drop_d() {
  note(look("C", C));
  // Values without destructor are untouched by the exit, even in its last pass, and one
  // first reached now is created as usual.
  note("plain " + std::to_string(PLAIN.with([](int& v) { return v; })) + " constant " +
       std::to_string(CONSTANT.with([](long& v) { return v; })) + " late " +
       std::to_string(LATE_PLAIN.with([](int& v) { return v; })));
}

TEST(ThreadExit, DestructorsRunInFirstAccessOrder) {
  struct Case {
    std::function<void()> body;
    const char* want;
  };
  const Case cases[] = {
      {[] {
         A.with([](Hooked&) {});
         B.with([](Hooked&) {});
       },
       "init A;init B;drop A;B alive;drop B;A gone;"},
      // Declaration order does not matter; first access does.
      {[] {
         B.with([](Hooked&) {});
         A.with([](Hooked&) {});
       },
       "init B;init A;drop B;A alive;drop A;B gone;"},
  };
  for (const Case& c : cases) EXPECT_EQ(on_thread(c.body), c.want);
}

TEST(ThreadExit, DestroyedValueIsNeverCreatedAgain) {
  // B's destructor reaches A after A's destructor ran: no "init A" a second time.
  std::string log = on_thread([] {
    A.with([](Hooked&) {});
    B.with([](Hooked&) {});
  });
  EXPECT_EQ(log.find("init A"), log.rfind("init A"));
}

TEST(ThreadExit, DestructorCreatingAValueHasItDestroyedInALaterPass) {
  std::string log = on_thread([] {
    C.with([](Hooked&) {});
    PLAIN.with([](int& v) { v += 1; });
  });
  EXPECT_EQ(log, "init C;drop C;init D;D alive;drop D;C gone;plain 101 constant 5 late 7;");
}

TEST(ThreadExit, EachThreadHasItsOwnValues) {
  constexpr int THREADS = 8;
  static std::atomic<int> drops{0};
  struct Counted {
    bool live = true;
    Counted() = default;
    Counted(Counted&& o) noexcept : live(o.live) { o.live = false; }
    ~Counted() {
      if (live) drops.fetch_add(1);
    }
  };
  VREL_THREAD_LOCAL(COUNTED, Counted, Counted{});
  VREL_THREAD_LOCAL(ID, int, -1);
  drops = 0;
  std::vector<pthread_t> threads(THREADS);
  std::vector<int> seen(THREADS, 0);
  struct Arg {
    int index;
    int* seen;
  };
  std::vector<Arg> args(THREADS);
  for (int i = 0; i < THREADS; ++i) {
    args[i] = Arg{i, &seen[i]};
    ASSERT_EQ(pthread_create(
                  &threads[i], nullptr,
                  [](void* p) -> void* {
                    auto* a = static_cast<Arg*>(p);
                    COUNTED.with([](Counted&) {});
                    EXPECT_EQ(ID.with([](int& v) { return v; }), -1);
                    ID.with([&](int& v) { v = a->index; });
                    for (int k = 0; k < 1000; ++k) ID.with([&](int& v) { EXPECT_EQ(v, a->index); });
                    *a->seen = ID.with([](int& v) { return v; });
                    return nullptr;
                  },
                  &args[i]),
              0);
  }
  for (pthread_t t : threads) ASSERT_EQ(pthread_join(t, nullptr), 0);
  for (int i = 0; i < THREADS; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(drops.load(), THREADS);
}

TEST(ThreadExitDeathTest, WithPanicsAfterTheValueWasDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VREL_EXPECT_PANIC(on_thread([] {
                      struct Late {
                        static void reach_a() { A.with([](Hooked&) {}); }
                      };
                      VREL_THREAD_LOCAL(E, Hooked, Hooked("E", &Late::reach_a));
                      A.with([](Hooked&) {});
                      E.with([](Hooked&) {});
                    }),
                    "cannot access a Thread Local Storage value during or after destruction: AccessError");
}

TEST(StaticKey, RacingCreatorsAgreeOnOneKey) {
  constexpr int THREADS = 8;
  static vrel::thread::local::StaticKey key(nullptr);
  static std::atomic<bool> go{false};
  std::vector<pthread_t> threads(THREADS);
  std::vector<vrel::thread::local::StaticKey::Key> got(THREADS);
  for (int i = 0; i < THREADS; ++i) {
    ASSERT_EQ(pthread_create(
                  &threads[i], nullptr,
                  [](void* p) -> void* {
                    while (!go.load()) {
                    }
                    *static_cast<vrel::thread::local::StaticKey::Key*>(p) = key.key();
                    // The slot is per thread.
                    EXPECT_EQ(key.get(), nullptr);
                    key.set(p);
                    EXPECT_EQ(key.get(), p);
                    return nullptr;
                  },
                  &got[i]),
              0);
  }
  go = true;
  for (pthread_t t : threads) ASSERT_EQ(pthread_join(t, nullptr), 0);
  for (int i = 1; i < THREADS; ++i) EXPECT_EQ(got[i], got[0]);
  EXPECT_NE(got[0], 0u);
}

}  // namespace
