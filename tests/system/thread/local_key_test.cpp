// Thread-locals on the test's own thread: lazy and constant forms, re-entrant initialization,
// the access error, and the operating-system keys.
#include "vrel/system/thread/local/local_key.h"
#include "vrel/system/thread/local/static_key.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace vrel;
using vrel::thread::AccessError;
using vrel::thread::LocalKey;
using vrel::thread::local::StaticKey;
using vrel_test::show;

namespace {

// Drives a LocalKey through first use, mutation, re-entrant creation and destruction, then the
// StaticKey that wraps a platform key, and last a child program's exit. Lazy values are created on
// first access and then handed out by reference, so a change made in one with() is seen by the
// next. Counters and the DIED list make creation and destruction visible. FakePlatform swaps the
// platform's create and destroy calls to reach key 0 and failure. Some tests count from a fresh
// start, so their thread-locals must be untouched before them.
int INITS = 0;
// Gives 10, then 20, so a second initialization would show in the value as well as in INITS.
int next_value() { return ++INITS * 10; }

VREL_THREAD_LOCAL(LAZY, int, next_value());
VREL_THREAD_LOCAL_CONST(CONSTANT, int, 5);

TEST(LocalKey, LazyValueIsCreatedOnceAndMutable) {
  EXPECT_EQ(INITS, 0);
  EXPECT_EQ(LAZY.with([](int& v) { return v; }), 10);
  LAZY.with([](int& v) { v += 1; });
  EXPECT_EQ(LAZY.with([](int& v) { return v; }), 11);
  EXPECT_EQ(INITS, 1);
  Result<int, AccessError> r = LAZY.try_with([](int& v) { return v * 2; });
  EXPECT_EQ(r, (Result<int, AccessError>(Ok(22))));
  EXPECT_TRUE(LAZY.try_with([](int&) {}).is_ok());
}

TEST(LocalKey, ConstantFormNeedsNoInitialization) {
  EXPECT_EQ(CONSTANT.with([](int& v) { return v++; }), 5);
  EXPECT_EQ(CONSTANT.with([](int& v) { return v; }), 6);
}

struct Holder {
  VREL_THREAD_LOCAL(MEMBER, int, 12);
};

TEST(LocalKey, DeclaredAtClassAndBlockScope) {
  EXPECT_EQ(Holder::MEMBER.with([](int& v) { return v; }), 12);
  VREL_THREAD_LOCAL(LOCAL_LAZY, std::string, "lazy");
  VREL_THREAD_LOCAL_CONST(LOCAL_CONST, unsigned, 3u);
  LOCAL_LAZY.with([](std::string& s) { s += "!"; });
  EXPECT_EQ(LOCAL_LAZY.with([](std::string& s) { return s; }), "lazy!");
  EXPECT_EQ(LOCAL_CONST.with([](unsigned& v) { return v; }), 3u);
}

// A value with a destructor that records which values died.
std::vector<int> DIED;
// Id 0 marks a moved-from shell, whose destructor stays quiet; each value is thus recorded once,
// however often it is moved on its way into the slot.
struct Counted {
  int id;
  explicit Counted(int i) : id(i) {}
  Counted(Counted&& o) noexcept : id(o.id) { o.id = 0; }
  ~Counted() {
    if (id != 0) DIED.push_back(id);
  }
};

int REENTRY_DEPTH = 0;
Counted make_reentrant();
VREL_THREAD_LOCAL(REENTRANT, Counted, make_reentrant());
Counted make_reentrant() {
  int depth = ++REENTRY_DEPTH;
  // The first initialization reaches its own thread-local, which initializes it (value 2)
  // before the outer initializer's value (1) lands on top.
  if (depth == 1) {
    EXPECT_EQ(REENTRANT.with([](Counted& c) { return c.id; }), 2);
  }
  return Counted(depth == 1 ? 1 : 2);
}

TEST(LocalKey, ReentrantInitializationReplacesAndDestroysTheInnerValue) {
  EXPECT_EQ(REENTRANT.with([](Counted& c) { return c.id; }), 1);
  // Depth 1 asks for the value and so starts depth 2, which stores 2; when the outer call returns
  // 1, that replaces the stored value, and 2 is the one to die.
  EXPECT_EQ(DIED, std::vector<int>{2});
  EXPECT_EQ(REENTRY_DEPTH, 2);
}

TEST(LocalKey, ValuesWithDestructorsUseTheirState) {
  struct Decl {
    static Counted init() { return Counted(9); }
  };
  // (Static: the slot stays registered with this thread's exit.)
  static constinit thread::local::fast::Key<Counted> slot;
  EXPECT_EQ(slot.dtor_state(), thread::local::fast::DtorState::Unregistered);
  EXPECT_EQ(slot.get<Decl>()->id, 9);
  EXPECT_EQ(slot.dtor_state(), thread::local::fast::DtorState::Registered);
  // What the thread's exit does: afterwards the slot stays empty for good.
  DIED.clear();
  // Called by hand because the real thread exit comes after the test has ended.
  thread::local::fast::Key<Counted>::destroy_value(&slot);
  EXPECT_EQ(DIED, std::vector<int>{9});
  EXPECT_EQ(slot.dtor_state(), thread::local::fast::DtorState::RunningOrHasRun);
  // Null rather than a new 9: once the destructor has run, get no longer creates a value.
  EXPECT_EQ(slot.get<Decl>(), nullptr);
  EXPECT_EQ(DIED, std::vector<int>{9});
  // (The registered entry still points at `slot`: a second run finds nothing to destroy.)
  thread::local::fast::Key<Counted>::destroy_value(&slot);
  EXPECT_EQ(DIED, std::vector<int>{9});
}

// Null is how a getter says that its value is gone, so GONE needs no real exit to reach the error
// path.
int* unavailable() { return nullptr; }
constexpr LocalKey<int> GONE{&unavailable};

TEST(LocalKey, UnavailableValueGivesAccessError) {
  bool called = false;
  Result<Unit, AccessError> r = GONE.try_with([&](int&) { called = true; });
  ASSERT_TRUE(r.is_err());
  EXPECT_FALSE(called);
  EXPECT_EQ(show<"{}">(r.unwrap_err()), "already destroyed");
  EXPECT_EQ(show<"[{:>20}]">(AccessError{}), "[   already destroyed]");
  EXPECT_EQ(show<"{:?}">(AccessError{}), "AccessError");
}

TEST(LocalKeyDeathTest, WithPanicsOnAnUnavailableValue) {
  VREL_EXPECT_PANIC(GONE.with([](int&) {}),
                    "cannot access a Thread Local Storage value during or after destruction: AccessError");
}

// --- StaticKey -------------------------------------------------------------------------------

namespace tlk = vrel::sys::unix::unix_internal;

// A platform whose next key is 0 (once), that fails creation, or that never stops handing out
// 0; every other call goes to the real one. Deletions are recorded and reach the real platform
// only for keys it made.
struct FakePlatform {
  // A positive count drops by one for each 0 handed out, a negative one never runs out, and at 0
  // create goes to the real call.
  static inline int zeros_left = 0;
  static inline int fail_with = 0;
  static inline std::vector<tlk::Key> deleted;
  static inline tlk::Ops real{};

  static int create(tlk::Key* key, tlk::Dtor dtor) {
    if (fail_with != 0) return fail_with;
    if (zeros_left != 0) {
      if (zeros_left > 0) --zeros_left;
      *key = 0;
      return 0;
    }
    return real.create(key, dtor);
  }
  static int destroy(tlk::Key key) {
    deleted.push_back(key);
    // Key 0 was made up here and may belong to someone else on the real platform, so it must not
    // be passed on.
    return key == 0 ? 0 : real.destroy(key);
  }

  // Keeps the previous calls in real for the destructor to put back. Only one instance may live at
  // a time: a second would save the fake calls as real, and create would then call itself.
  explicit FakePlatform(int zeros, int fail = 0) {
    zeros_left = zeros;
    fail_with = fail;
    deleted.clear();
    real = tlk::set_ops(tlk::Ops{&create, &destroy});
  }
  ~FakePlatform() { tlk::set_ops(real); }
};

TEST(StaticKey, CreatedOnFirstUseAndPerThread) {
  static constinit StaticKey KEY = StaticKey::new_(nullptr);
  EXPECT_EQ(KEY.get(), nullptr);
  int x = 0;
  KEY.set(&x);
  EXPECT_EQ(KEY.get(), &x);
  StaticKey::Key k = KEY.key();
  EXPECT_NE(k, 0u);
  EXPECT_EQ(KEY.key(), k);
}

TEST(StaticKey, KeyZeroIsReplacedAndGivenBack) {
  FakePlatform platform(1);
  StaticKey key(nullptr);
  StaticKey::Key k = key.key();
  EXPECT_NE(k, 0u);
  // Only the unusable 0 was given back; the key from the second create stays in use.
  EXPECT_EQ(FakePlatform::deleted, std::vector<tlk::Key>{0});
  int x = 0;
  key.set(&x);
  EXPECT_EQ(key.get(), &x);
  EXPECT_EQ(key.key(), k);
}

TEST(StaticKeyDeathTest, CreationFailuresEndTheProgram) {
  VREL_EXPECT_PANIC(
      {
        FakePlatform platform(0, EAGAIN);
        StaticKey key(nullptr);
        (void)key.key();
      },
      "assertion failed: `(left == right)`\n  left: `" + std::to_string(EAGAIN) + "`,\n right: `0`");
  // With -1 the replacement key is 0 too, so the process ends. The swap happens in the death
  // test's child, and the parent keeps its real calls.
  EXPECT_DEATH(
      {
        FakePlatform platform(-1);
        StaticKey key(nullptr);
        (void)key.key();
      },
      "fatal runtime error: assertion failed: key != 0\n");
}

// --- The main thread's exit ------------------------------------------------------------------

TEST(LocalKey, MainThreadValuesAtProcessExit) {
  std::string cmd = std::string(VREL_TEST_PROGRAMS_DIR) + "/tls_at_exit";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The plain value stays readable to the very end, while the two values with destructors are gone
  // after their own drop.
  EXPECT_EQ(out,
            "main done\n"
            "drop first: plain=42 constant=7 second=alive\n"
            "drop second: plain=42 first=already destroyed\n"
            "exit handler: plain=42 constant=7 first=already destroyed second=already destroyed\n"
            "static destructor: plain=42 constant=7 first=already destroyed\n");
}

}  // namespace
