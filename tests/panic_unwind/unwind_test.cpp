// Panics raised for real through the platform unwinder: C++ frames with destructors in between,
// the assembly catch frame at the top, payloads checked for content and for being released
// exactly once.
#include "vrel/alloc/any_box.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/panic_unwind/personality.h"
#include "vrel/system/panic/try_call.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vrel;
using namespace vrel::panic_unwind;
using vrel::panicking::try_call;

// A frame whose exception table is malformed (value format 5 in its call-site encoding) and
// whose personality is ours: a panic raised below it must make the unwinder give up in the
// search phase.
extern "C" void vrel_test_bad_table_frame(void (*fn)());
asm(R"(
        .pushsection .text
        .p2align 4
        .type   vrel_test_bad_table_frame, @function
vrel_test_bad_table_frame:
        .cfi_startproc
        .cfi_personality 0x9b, .Lvrel_test_personality_ref
        .cfi_lsda 0x1b, .Lvrel_test_bad_lsda
        subq    $8, %rsp
        .cfi_def_cfa_offset 16
        call    *%rdi
        addq    $8, %rsp
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size   vrel_test_bad_table_frame, . - vrel_test_bad_table_frame
        .popsection
        .pushsection .gcc_except_table, "a", @progbits
.Lvrel_test_bad_lsda:
        .byte   0xff, 0xff, 0x05
        .uleb128 4
        .byte   1, 1, 1, 0
        .popsection
        .pushsection .data.rel.ro, "aw", @progbits
        .p2align 3
.Lvrel_test_personality_ref:
        .quad   vrel_eh_personality
        .popsection
)");

namespace {

int g_live_drops = 0;

// A payload that counts how often a live value (not a moved-from shell) is destroyed.
struct Boom {
  std::string text;
  int n;
  bool live = true;
  Boom(std::string t, int k) : text(std::move(t)), n(k) {}
  Boom(Boom&& o) noexcept : text(std::move(o.text)), n(o.n) { o.live = false; }
  ~Boom() {
    if (live) ++g_live_drops;
  }
};

// The payload holder a panic hands to the runtime.
struct Holder {
  std::optional<Boom> value;
  RawAnyBox take_box() {
    AnyBox b = AnyBox::make(std::move(*value));
    value.reset();
    return std::move(b).into_raw();
  }
  AnyRef get() { return AnyRef::of(*value); }
};

// Raises a panic carrying Boom{text, n}; returns the code if raising failed.
u32 raise(std::string text, int n) {
  Holder h{Boom(std::move(text), n)};
  BoxMeUp b = BoxMeUp::of(h);
  return __vrel_start_panic(&b);
}

std::vector<int> g_unwound;

struct Guard {
  int id;
  ~Guard() { g_unwound.push_back(id); }
};

int descend(int depth, const std::string& text) {
  Guard g{depth};
  if (depth == 0) {
    ADD_FAILURE() << "raising returned " << raise(text, 7);
    return -1;
  }
  return descend(depth - 1, text) + 1;
}

class Unwind : public testing::Test {
 protected:
  void SetUp() override {
    g_live_drops = 0;
    g_unwound.clear();
  }
};

TEST_F(Unwind, CatchesThroughCxxFramesWithDestructors) {
  // Longer than any small-string buffer, so the payload's heap text must survive intact.
  const std::string text(100, 'x');
  Result<int, AnyBox> r = try_call([&] { return descend(4, text); });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(g_unwound, (std::vector<int>{0, 1, 2, 3, 4}));  // innermost first
  {
    AnyBox payload = std::move(r).unwrap_err_unchecked();
    const Boom* b = payload.downcast_ref<Boom>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, text);
    EXPECT_EQ(b->n, 7);
    EXPECT_EQ(payload.downcast_ref<int>(), nullptr);
    EXPECT_EQ(g_live_drops, 0);
  }
  EXPECT_EQ(g_live_drops, 1);
}

TEST_F(Unwind, CxxCatchThatRethrowsLetsThePanicThrough) {
  int seen = 0;
  Result<Unit, AnyBox> r = try_call([&] {
    try {
      descend(1, "again");
    } catch (...) {
      ++seen;
      throw;
    }
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(r.unwrap_err_unchecked().downcast_ref<Boom>()->text, "again");
}

TEST_F(Unwind, ValuesPassThroughWhenNothingPanics) {
  int calls = 0;
  EXPECT_EQ(try_call([&] { return ++calls + 41; }).unwrap(), 42);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(try_call([&] { ++calls; }).is_ok());  // void -> Unit
  EXPECT_EQ(calls, 2);

  // A small closure passed as an lvalue runs on the caller's object, not on a copy.
  auto counter = [n = 0]() mutable { return ++n; };
  EXPECT_EQ(try_call(counter).unwrap(), 1);
  EXPECT_EQ(try_call(counter).unwrap(), 2);
  EXPECT_EQ(counter(), 3);

  // Move-only and not default-constructible results.
  Result<std::unique_ptr<int>, AnyBox> p = try_call([] { return std::make_unique<int>(5); });
  EXPECT_EQ(*std::move(p).unwrap(), 5);
  struct NoDefault {
    explicit NoDefault(int v) : v(v) {}
    int v;
  };
  EXPECT_EQ(try_call([] { return NoDefault(9); }).unwrap().v, 9);
}

TEST_F(Unwind, InnermostCatchTakesThePanic) {
  Result<int, AnyBox> outer = try_call([] {
    Result<int, AnyBox> inner = try_call([] { return descend(2, "inner"); });
    EXPECT_TRUE(inner.is_err());
    EXPECT_EQ(g_live_drops, 0);
    return 3;
  });
  EXPECT_EQ(outer.unwrap(), 3);
  EXPECT_EQ(g_live_drops, 1);  // the inner payload, released when `inner` went out of scope

  // A second panic after a caught one behaves like the first.
  Result<int, AnyBox> again = try_call([] { return descend(0, "second"); });
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.unwrap_err_unchecked().downcast_ref<Boom>()->text, "second");
}

// The panic crosses the formatting engine's frames inside the library.
struct PanicsWhenShown {};

}  // namespace

template <>
struct vrel::fmt::Display<PanicsWhenShown> {
  static fmt::Result fmt(const PanicsWhenShown&, fmt::Formatter&) {
    Guard g{100};
    ADD_FAILURE() << raise("from fmt", 1);
    return Ok();
  }
};

namespace {

TEST_F(Unwind, CrossesLibraryFrames) {
  vrel_test::RecordingSink sink;
  Result<Unit, AnyBox> r = try_call([&] {
    Guard g{200};
    (void)fmt::write<"a {} b {}">(sink, 1, PanicsWhenShown{});
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().downcast_ref<Boom>()->text, "from fmt");
  EXPECT_EQ(sink.out, "a 1 b ");
  EXPECT_EQ(g_unwound, (std::vector<int>{100, 200}));
}

TEST_F(Unwind, MalformedTableStopsTheSearch) {
  static u32 code;
  Result<Unit, AnyBox> r = try_call([] {
    vrel_test_bad_table_frame([] {
      Guard g{1};
      code = raise("lost", 0);
    });
  });
  EXPECT_TRUE(r.is_ok());
  EXPECT_EQ(code, static_cast<u32>(UnwindReasonCode::_URC_FATAL_PHASE1_ERROR));
  // The search phase failed, so no clean-up ran before the guard's own scope ended, and the
  // payload nobody took was released once.
  EXPECT_EQ(g_unwound, std::vector<int>{1});
  EXPECT_EQ(g_live_drops, 1);
}

TEST(Personality, OtherVersionsAreRefusedUntouched) {
  // Null exception and context: the version is checked before anything is read.
  for (i32 v : {0, 2, -1})
    EXPECT_EQ(vrel_eh_personality(v, UA_SEARCH_PHASE, 0, nullptr, nullptr), UnwindReasonCode::_URC_FATAL_PHASE1_ERROR);
}

TEST(Personality, ReasonCodeNames) {
  const char* const names[] = {
      "_URC_NO_REASON",         "_URC_FOREIGN_EXCEPTION_CAUGHT", "_URC_FATAL_PHASE2_ERROR", "_URC_FATAL_PHASE1_ERROR",
      "_URC_NORMAL_STOP",       "_URC_END_OF_STACK",             "_URC_HANDLER_FOUND",      "_URC_INSTALL_CONTEXT",
      "_URC_CONTINUE_UNWIND",   "_URC_FAILURE",
  };
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(vrel_test::show<"{:?}">(static_cast<UnwindReasonCode>(i)), names[i]);
  EXPECT_EQ(vrel_test::show<"{:?}">(static_cast<UnwindReasonCode>(42)), "42");
}

// ---- the owned payload --------------------------------------------------------------------

int g_zst_drops = 0;
void zst_drop(void*) { ++g_zst_drops; }
TypeId zst_type(const void*) { return TypeId{1}; }

TEST(AnyBoxTest, ZeroSizeValuesHaveNoBlock) {
  // A table as compiled callers emit it for a zero-size type: the data pointer is the
  // alignment and must never reach the deallocator.
  static const AnyTable ZST = {&zst_drop, 0, 4, &zst_type};
  {
    AnyBox b = AnyBox::from_raw(RawAnyBox{reinterpret_cast<void*>(4), &ZST});
    AnyBox moved = std::move(b);
    EXPECT_TRUE(b.is_empty());
    EXPECT_EQ(moved.type_id(), TypeId{1});
  }
  EXPECT_EQ(g_zst_drops, 1);
}

TEST(AnyBoxTest, Ownership) {
  g_live_drops = 0;
  AnyBox a = AnyBox::make(Boom("a", 1));
  AnyBox b = AnyBox::make(Boom("b", 2));
  a = std::move(b);  // releases the first value
  EXPECT_EQ(g_live_drops, 1);
  EXPECT_EQ(a.downcast_ref<Boom>()->text, "b");
  RawAnyBox raw = std::move(a).into_raw();
  EXPECT_EQ(g_live_drops, 1);
  AnyBox::from_raw(raw);  // a temporary: released at once
  EXPECT_EQ(g_live_drops, 2);
}

}  // namespace
