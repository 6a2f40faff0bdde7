// Caught panics in this process: payload kinds, the panic counts, resumed panics, the report
// in a thread's output capture, and the hook.
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/panicking.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/panic/panicking.h"
#include "vrel/system/thread/thread.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vrel;
using panicking::count_internal::GLOBAL_PANIC_COUNT;
using panicking::count_internal::local_count;

namespace {

// Raises panics through the different entry points, catches them in the same process and checks
// what each catch leaves behind. panic::catch_unwind hands back the payload, which the tests
// downcast to its exact type; vrel_test::catch_panic also collects the printed report. Between
// panics the thread's count must return to zero, or later code would believe it is still
// unwinding. The hook tests replace the hook that panics run, so their fixture sets the current
// one aside and restores it afterwards.
std::string str(Str s) { return std::string(s.data(), s.len()); }

TEST(CatchUnwind, PayloadKinds) {
  // Constant text: a `Str`; formatted: a `String` with the formatted text; a value: itself.
  auto constant = panic::catch_unwind([] { panicking::panic("constant", Location{}); });
  ASSERT_TRUE(constant.is_err());
  // The downcast gives null for another type, so this check must stop the test before the pointer
  // is dereferenced.
  ASSERT_NE(constant.unwrap_err_unchecked().downcast_ref<Str>(), nullptr);
  EXPECT_EQ(str(*constant.unwrap_err_unchecked().downcast_ref<Str>()), "constant");

  auto formatted = panic::catch_unwind([] { VREL_PANIC("{} and {:?}", 7, "x"); });
  ASSERT_TRUE(formatted.is_err());
  ASSERT_NE(formatted.unwrap_err_unchecked().downcast_ref<String>(), nullptr);
  EXPECT_EQ(str(*formatted.unwrap_err_unchecked().downcast_ref<String>()), "7 and \"x\"");

  auto value = panic::catch_unwind([] { panic::panic_any(42); });
  ASSERT_TRUE(value.is_err());
  ASSERT_NE(value.unwrap_err_unchecked().downcast_ref<int>(), nullptr);
  EXPECT_EQ(*value.unwrap_err_unchecked().downcast_ref<int>(), 42);

  // The same through the test support, which also checks the report.
  EXPECT_TRUE(vrel_test::panicked_with(vrel_test::catch_panic([] { panic::panic_any(42); }), "Box<Any>"));
  EXPECT_TRUE(vrel_test::panicked_with(vrel_test::catch_panic([] { panicking::begin_panic(Str("fixed text")); }),
                                       "fixed text"));
}

TEST(CatchUnwind, ValuesPassThroughAndCountsStayZero) {
  auto r = panic::catch_unwind([] { return 5; });
  EXPECT_EQ(r.unwrap(), 5);
  // A closure that returns nothing still gives an ok result.
  EXPECT_TRUE(panic::catch_unwind([] {}).is_ok());
  EXPECT_EQ(local_count(), 0u);
}

// Notes whether the thread is panicking at the moment of destruction, which is how the state
// during unwinding is observed. The vector must outlive the object.
struct SeesPanicking {
  std::vector<bool>* seen;
  ~SeesPanicking() { seen->push_back(thread::panicking()); }
};

TEST(CatchUnwind, CountsGoBackAfterACatch) {
  std::vector<bool> seen;
  // Each round adds one entry while unwinding, so two rounds give {true, true}. A count left over
  // from round one would fail the check at the start of round two.
  for (int round = 0; round < 2; ++round) {  // a second panic behaves like a first
    vrel_test::Caught c = vrel_test::catch_panic([&] {
      SeesPanicking s{&seen};
      EXPECT_FALSE(thread::panicking());
      panicking::panic("counted", Location{});
    });
    EXPECT_TRUE(c.panicked);
    EXPECT_FALSE(thread::panicking());
    EXPECT_EQ(local_count(), 0u);
    // This count is not limited to the current thread, so the check relies on no other thread
    // panicking meanwhile.
    EXPECT_EQ(GLOBAL_PANIC_COUNT.value.load(), 0u);
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));  // destructors run while panicking
}

TEST(CatchUnwind, InnermostCatchTakesItAndTheOuterSeesAValue) {
  // The inner catch uses up the panic, so the outer closure returns normally and its result holds
  // 3.
  auto outer = panic::catch_unwind([] {
    auto inner = panic::catch_unwind([] { panicking::panic("inner", Location{}); });
    EXPECT_TRUE(inner.is_err());
    EXPECT_FALSE(thread::panicking());
    return 3;
  });
  EXPECT_EQ(outer.unwrap(), 3);
}

TEST(ResumeUnwind, PrintsNothingAndKeepsThePayload) {
  vrel_test::Caught first = vrel_test::catch_panic([] { VREL_PANIC("original {}", 1); });
  ASSERT_TRUE(first.panicked);
  EXPECT_NE(first.report, "");

  // The payload object itself travels on: the same heap value comes out again.
  auto caught = panic::catch_unwind([] { VREL_PANIC("original {}", 2); });
  // The address is taken before the payload is moved out, to be compared with the one found after
  // the resumed panic.
  const String* before = caught.unwrap_err_unchecked().downcast_ref<String>();
  vrel_test::Caught resumed;
  const void* after = nullptr;
  resumed = vrel_test::catch_panic([&] {
    // The inner catch takes the resumed panic, so the surrounding catch_panic sees none. It is
    // there to collect any report, and must find nothing.
    auto again = panic::catch_unwind([&] { panic::resume_unwind(std::move(caught).unwrap_err()); });
    // Kept as a plain address: the payload is gone once the closure ends, so it may be compared
    // but not read.
    after = again.unwrap_err_unchecked().downcast_ref<String>();
    EXPECT_EQ(str(*again.unwrap_err_unchecked().downcast_ref<String>()), "original 2");
  });
  EXPECT_FALSE(resumed.panicked);
  EXPECT_EQ(resumed.report, "");
  EXPECT_EQ(after, static_cast<const void*>(before));
  EXPECT_EQ(local_count(), 0u);
}

TEST(DefaultHook, ReportGoesToTheCaptureOfThePanickingThread) {
  vrel_test::Caught c = vrel_test::catch_panic([] {
    panicking::panic("into the buffer", Location::internal_constructor("src/main", 4, 5));
  });
  // This test thread was not started by the runtime: its record is made on demand, unnamed.
  EXPECT_TRUE(c.report.rfind("thread '<unnamed>' panicked at 'into the buffer', src/main:4:5\n", 0) == 0) << c.report;

  // Another thread's capture is its own.
  std::string other;
  // Joining before the check makes the write to other visible here and finishes the thread's use
  // of it.
  std::thread([&] {
    vrel_test::Caught t = vrel_test::catch_panic([] {
      // The index comes first and the length second: 5 and 3 read as "the len is 3 but the index
      // is 5".
      panicking::panic_bounds_check(5, 3, Location::internal_constructor("src/lib", 9, 1));
    });
    other = t.report;
  }).join();
  // rfind from position 0 can match only at the start, so this is a prefix test that allows a hint
  // or backtrace to follow.
  EXPECT_TRUE(other.rfind("thread '<unnamed>' panicked at 'index out of bounds: the len is 3 but the index is 5', "
                          "src/lib:9:1\n",
                          0) == 0)
      << other;
}

// ---- the hook ---------------------------------------------------------------------------

class Hook : public testing::Test {
 protected:
  void SetUp() override { saved_ = panic::take_hook(); }
  // Puts back the hook taken in SetUp, so a test's own hook does not stay in force for later
  // tests.
  void TearDown() override { panic::set_hook(std::move(saved_)); }
  // A do-nothing placeholder that SetUp overwrites before the test body runs.
  panic::Hook saved_ = panic::make_hook([](const PanicInfo&) {});
};

TEST_F(Hook, CustomHookSeesTheInfo) {
  struct Seen {
    std::string payload, message, location, display;
  };
  // Static, so the hook can write to it without capturing anything.
  static Seen seen;
  panic::set_hook([](const PanicInfo& info) {
    // Only one of these two downcasts can match; a payload of another type leaves the field as it
    // was.
    if (const Str* s = info.payload().downcast_ref<Str>()) seen.payload = str(*s);
    if (const String* s = info.payload().downcast_ref<String>()) seen.payload = str(*s);
    if (info.message().is_some()) seen.message = str(format<"{}">(*info.message()));
    seen.location = str(format<"{}">(*info.location()));
    seen.display = str(format<"{}">(info));
  });
  const Location here = Location::internal_constructor("src/a", 1, 2);
  EXPECT_TRUE(panic::catch_unwind([&] { VREL_PANIC("formatted {}", 3); }).is_err());
  EXPECT_EQ(seen.payload, "formatted 3");  // formatted before the hook runs
  EXPECT_EQ(seen.message, "formatted 3");

  // Cleared so that the second half cannot pass on values from the first; the old message would
  // otherwise remain.
  seen = Seen{};
  EXPECT_TRUE(panic::catch_unwind([&] { panicking::begin_panic(Str("fixed"), here); }).is_err());
  EXPECT_EQ(seen.payload, "fixed");
  EXPECT_EQ(seen.message, "");  // no format request
  EXPECT_EQ(seen.location, "src/a:1:2");
  EXPECT_EQ(seen.display, "panicked at 'fixed', src/a:1:2");
}

TEST_F(Hook, TakeHookGivesBackTheCustomOneOrTheDefault) {
  static int calls = 0;
  panic::set_hook([](const PanicInfo&) { ++calls; });
  // Taking the custom hook also uninstalls it, so the next panic is reported by the default and
  // calls stays 0.
  panic::Hook taken = panic::take_hook();
  vrel_test::Caught c = vrel_test::catch_panic([] { panicking::panic("default again", Location{}); });
  EXPECT_EQ(calls, 0);
  EXPECT_NE(c.report.find("panicked at 'default again'"), std::string::npos);

  // The taken hook is callable on its own; with no custom hook set, take_hook gives a hook
  // that reports as the default does.
  const Location where = Location::internal_constructor("x", 1, 1);
  PanicInfo info(nullptr, where);
  // This hook ignores its argument, so an info without a payload is enough.
  panic::call_hook(taken, info);
  EXPECT_EQ(calls, 1);
  panic::Hook dflt = panic::take_hook();
  vrel_test::Caught d = vrel_test::catch_panic([&] {
    const Str text = "by hand";
    // The default hook reads the text from the payload, so it is set before the call. Calling a
    // hook directly prints a report without starting a panic.
    info.set_payload(AnyRef::of(text));
    panic::call_hook(dflt, info);
  });
  EXPECT_FALSE(d.panicked);
  EXPECT_TRUE(d.report.rfind("thread '<unnamed>' panicked at 'by hand', x:1:1\n", 0) == 0) << d.report;
}

TEST_F(Hook, ReplacedHookIsReleased) {
  static int released = 0;
  struct Tracked {
    bool live = true;
    Tracked() = default;
    // The new object starts live and the source is marked dead, so the emptied temporaries left by
    // moving the closure do not count as releases.
    Tracked(Tracked&& o) noexcept { o.live = false; }
    ~Tracked() {
      if (live) ++released;
    }
  };
  panic::set_hook([t = Tracked()](const PanicInfo&) {});
  EXPECT_EQ(released, 0);
  panic::set_hook([](const PanicInfo&) {});
  EXPECT_EQ(released, 1);
}

}  // namespace
