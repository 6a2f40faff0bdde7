// Duration arithmetic, accessors and the Debug rendering.
#include "vrel/core/time/duration.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vrel;
using vrel::time::Duration;
using vrel_test::show;

namespace {

// Checks Duration, a count of whole seconds plus a nanosecond part below one billion, against
// values worked out by hand. The helper d builds inputs through new_, so excess nanoseconds carry
// into the seconds, and the rendering tests compare the text that show returns. Where results sit
// in a case table, they are computed while the table is initialised, before its loop makes the
// first comparison. The limits are reached from U64_MAX, the largest seconds count, and from
// Duration::MAX, which has 999'999'999 nanoseconds on top of it.
constexpr u64 U64_MAX = ~u64{0};

Duration d(u64 s, u32 n) { return Duration::new_(s, n); }

TEST(Duration, NewCarriesWholeSeconds) {
  // 2'500'000'000 nanoseconds hold two whole seconds, which join the 1 to give 3, and 500'000'000
  // stay behind.
  EXPECT_EQ(d(1, 2'500'000'000u), d(3, 500'000'000));
  // The nanosecond part is one short of a second, so nothing carries and the largest seconds count
  // is still accepted.
  EXPECT_EQ(d(U64_MAX, 999'999'999).as_secs(), U64_MAX);
}

TEST(Duration, ConstructorsAndAccessors) {
  Duration x = Duration::from_millis(61'234);
  EXPECT_EQ(x.as_secs(), 61u);
  EXPECT_EQ(x.subsec_millis(), 234u);
  EXPECT_EQ(x.subsec_micros(), 234'000u);
  EXPECT_EQ(x.subsec_nanos(), 234'000'000u);
  EXPECT_EQ(Duration::from_micros(1'000'001), d(1, 1'000));
  EXPECT_EQ(Duration::from_nanos(U64_MAX), d(U64_MAX / 1'000'000'000, U64_MAX % 1'000'000'000));
  // The whole-unit views hold the largest span without wrapping.
  EXPECT_TRUE(Duration::MAX.as_nanos() == u128{U64_MAX} * 1'000'000'000 + 999'999'999);
  // The product needs more than 64 bits, hence the u128; the nanosecond part is cut from
  // 999.999999 to 999 milliseconds.
  EXPECT_TRUE(Duration::MAX.as_millis() == u128{U64_MAX} * 1'000 + 999);
  EXPECT_TRUE(d(2, 500'000).as_micros() == 2'000'500);
  EXPECT_DOUBLE_EQ(d(2, 500'000'000).as_secs_f64(), 2.5);
  EXPECT_FLOAT_EQ(d(0, 250'000'000).as_secs_f32(), 0.25f);
  EXPECT_TRUE(Duration::ZERO.is_zero());
  EXPECT_EQ(Duration(), Duration::ZERO);
  EXPECT_EQ(Duration::SECOND, Duration::MILLISECOND * 1000);
  EXPECT_EQ(Duration::MICROSECOND, Duration::NANOSECOND * 1000);
}

TEST(Duration, OrderingComparesSecondsThenNanos) {
  EXPECT_LT(d(0, 999'999'999), d(1, 0));
  EXPECT_LT(d(1, 0), d(1, 1));
  EXPECT_GT(d(2, 0), d(1, 999'999'999));
}

TEST(Duration, Arithmetic) {
  EXPECT_EQ(d(1, 600'000'000) + d(0, 400'000'000), d(2, 0));
  // 100 - 200 has to borrow a second: 1'000'000'100 - 200 leaves 999'999'900, and the seconds drop
  // from 2 to 1.
  EXPECT_EQ(d(2, 100) - d(0, 200), d(1, 999'999'900));
  EXPECT_EQ(d(1, 500'000'000) * 3, d(4, 500'000'000));
  EXPECT_EQ(3u * d(1, 500'000'000), d(4, 500'000'000));
  EXPECT_EQ(d(1, 0) / 3, d(0, 333'333'333));
  // 7 / 2 leaves one second over, worth 500'000'000 nanoseconds once halved; the single nanosecond
  // halves to zero.
  EXPECT_EQ(d(7, 1) / 2, d(3, 500'000'000));
  // The remainder of the seconds carries into the nanoseconds; both round down.
  EXPECT_EQ(d(5, 1) / 3, d(1, 666'666'666));
  // The divisor is 2^32 - 1 and U64_MAX is (2^32 - 1) * (2^32 + 1), so the seconds divide exactly;
  // 999'999'999 is below the divisor and adds nothing.
  EXPECT_EQ(Duration::MAX / 0xffff'ffffu, d(4'294'967'297, 0));

  // The steps give 1.000000001s, 0.999999999s, 3.999999996s and 1.999999998s, so the chain crosses
  // a second boundary by borrow and again by carry.
  Duration x = d(1, 0);
  x += d(0, 1);
  x -= d(0, 2);
  x *= 4;
  x /= 2;
  EXPECT_EQ(x, d(1, 999'999'998));
}

// One checked operation and its expected answer, with None where the result does not fit or does
// not exist.
struct OverflowCase {
  const char* name;
  Option<Duration> got;
  Option<Duration> want;
};

TEST(Duration, CheckedAndSaturatingForms) {
  const Duration max = Duration::MAX;
  // U64_MAX / 2 + 1 is 2^63, so doubling it gives 2^64, one past the range. U64_MAX is divisible
  // by 3, so tripling its third gives U64_MAX exactly, and the 1'500'000'000 nanoseconds then
  // carry one second too many.
  const OverflowCase cases[] = {
      {"add carry overflows", max.checked_add(d(0, 1)), None},
      {"add seconds overflow", d(U64_MAX, 0).checked_add(d(1, 0)), None},
      {"add", d(1, 999'999'999).checked_add(d(0, 1)), d(2, 0)},
      {"sub borrow with no second left", d(0, 999'999'999).checked_sub(d(1, 0)), None},
      {"sub nanos borrow from zero seconds", d(0, 1).checked_sub(d(0, 2)), None},
      {"sub to zero", d(5, 5).checked_sub(d(5, 5)), Duration::ZERO},
      {"mul seconds overflow", d(U64_MAX / 2 + 1, 0).checked_mul(2), None},
      // The seconds alone just fit; the carry from the nanoseconds does not.
      {"mul carry overflows", d(U64_MAX / 3, 500'000'000).checked_mul(3), None},
      {"mul by zero", max.checked_mul(0), Duration::ZERO},
      {"div by zero", d(1, 0).checked_div(0), None},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  EXPECT_EQ(max.saturating_add(d(0, 1)), max);
  EXPECT_EQ(d(1, 0).saturating_sub(d(2, 0)), Duration::ZERO);
  EXPECT_EQ(max.saturating_mul(2), max);
  EXPECT_EQ(d(1, 1).saturating_mul(2), d(2, 2));
}

TEST(DurationDeathTest, OverflowsPanicWithTheirMessages) {
  // The nanoseconds make exactly one second, which has no room on top of U64_MAX.
  VREL_EXPECT_PANIC(d(U64_MAX, 1'000'000'000), "overflow in Duration::new");
  VREL_EXPECT_PANIC(Duration::MAX + d(0, 1), "overflow when adding durations");
  VREL_EXPECT_PANIC(d(0, 999'999'999) - d(1, 0), "overflow when subtracting durations");
  VREL_EXPECT_PANIC(Duration::MAX * 2, "overflow when multiplying duration by scalar");
  VREL_EXPECT_PANIC(d(1, 0) / 0, "divide by zero error when dividing duration by scalar");
  Duration x = d(1, 0);
  VREL_EXPECT_PANIC(x -= d(1, 1), "overflow when subtracting durations");
}

struct DebugCase {
  std::string got;
  const char* want;
};

TEST(Duration, DebugChoosesTheUnitAndTrimsTheFraction) {
  // The unit is the largest one that leaves a non-zero integer part, so 999'999'999ns prints in
  // milliseconds, one nanosecond short of "1s". Zero has no such unit and falls to ns.
  const DebugCase cases[] = {
      {show<"{:?}">(d(1, 500'000'000)), "1.5s"},
      {show<"{:?}">(d(0, 1'500'000)), "1.5ms"},
      {show<"{:?}">(d(0, 1'500)), "1.5\u00B5s"},
      {show<"{:?}">(d(0, 123)), "123ns"},
      {show<"{:?}">(Duration::ZERO), "0ns"},
      {show<"{:?}">(d(1, 0)), "1s"},
      {show<"{:?}">(d(61, 0)), "61s"},
      {show<"{:?}">(d(0, 1'000'000)), "1ms"},
      {show<"{:?}">(d(1, 1)), "1.000000001s"},
      {show<"{:?}">(d(0, 999'999'999)), "999.999999ms"},
      {show<"{:?}">(Duration::MAX), "18446744073709551615.999999999s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Duration, DebugPrecisionRoundsHalfUp) {
  // A first dropped digit of 5 rounds up: 1.005 becomes 1.01, while 1.004999999 becomes 1.00. The
  // unit is settled before rounding, so 999.96ms turns into 1000.0ms and not 1.0s. Digits beyond
  // the nanoseconds are padded with zeros.
  const DebugCase cases[] = {
      {show<"{:.2?}">(d(1, 5'000'000)), "1.01s"},
      {show<"{:.2?}">(d(1, 4'999'999)), "1.00s"},
      {show<"{:.0?}">(d(1, 500'000'000)), "2s"},
      {show<"{:.0?}">(d(1, 499'999'999)), "1s"},
      {show<"{:.3?}">(d(1, 0)), "1.000s"},
      {show<"{:.12?}">(d(1, 500'000'000)), "1.500000000000s"},
      {show<"{:.1?}">(d(0, 999'960'000)), "1000.0ms"},   // the carry grows the integer part
      {show<"{:.2?}">(d(9, 999'000'000)), "10.00s"},
      {show<"{:.0?}">(d(0, 1'500)), "2\u00B5s"},
      {show<"{:.4?}">(d(0, 1'500)), "1.5000\u00B5s"},
      {show<"{:.0?}">(d(0, 7)), "7ns"},
      {show<"{:.2?}">(d(0, 7)), "7.00ns"},
      // The largest span rounds past the range of its seconds field.
      {show<"{:.0?}">(Duration::MAX), "18446744073709551616s"},
      {show<"{:.8?}">(Duration::MAX), "18446744073709551616.00000000s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Duration, DebugSignAndIgnoredWidth) {
  EXPECT_EQ(show<"{:+?}">(d(1, 0)), "+1s");
  EXPECT_EQ(show<"{:+.1?}">(d(0, 1'550)), "+1.6\u00B5s");
  // Width, fill and alignment are accepted but add no padding; in the next line only the precision
  // takes effect.
  EXPECT_EQ(show<"[{:10?}]">(d(1, 0)), "[1s]");
  EXPECT_EQ(show<"[{:>10.1?}]">(d(1, 0)), "[1.0s]");
  EXPECT_EQ(show<"[{:*^10?}]">(d(0, 3)), "[3ns]");
}

TEST(Duration, UsableInConstantExpressions) {
  constexpr Duration x = Duration::from_secs(2) + Duration::from_millis(500);
  static_assert(x == Duration::new_(2, 500'000'000));
  static_assert(Duration::MAX.checked_add(Duration::NANOSECOND).is_none());
  // Sixteen bytes fit 64-bit seconds and 32-bit nanoseconds, rounded up to eight-byte alignment.
  static_assert(sizeof(Duration) == 16);
}

}  // namespace

namespace {

// Wraps an expected value so that both sides of EXPECT_EQ are an Option of the same type.
template <class T>
Option<T> some(T v) {
  return Option<T>(v);
}

TEST(Duration, ToAndFromChrono) {
  using namespace std::chrono;
  using picos = duration<i64, std::pico>;
  EXPECT_EQ(Duration::from_chrono(milliseconds(1500)), some(Duration::new_(1, 500'000'000)));
  EXPECT_EQ(Duration::from_chrono(hours(2)), some(Duration::from_secs(7200)));
  EXPECT_EQ(Duration::from_chrono(nanoseconds(0)), some(Duration::ZERO));
  EXPECT_EQ(Duration::from_chrono(picos(2'999)), some(Duration::from_nanos(2)));  // truncated
  // Four ticks of a third of a second are 4/3 s: one second and 333'333'333 nanoseconds, rounded
  // down.
  EXPECT_EQ(Duration::from_chrono(duration<u64, std::ratio<1, 3>>(4)), some(Duration::new_(1, 333'333'333)));
  EXPECT_TRUE(Duration::from_chrono(seconds(-1)).is_none());  // a Duration is never negative
  EXPECT_TRUE(Duration::from_chrono(duration<u64, std::ratio<2>>(U64_MAX)).is_none());  // beyond MAX

  // This local hides the helper d for the rest of the test, so further durations are built with
  // the named constructors.
  const Duration d = Duration::new_(3, 999'999'999);
  EXPECT_EQ(d.to_chrono<nanoseconds>(), some(nanoseconds(3'999'999'999)));
  EXPECT_EQ(d.to_chrono<milliseconds>(), some(milliseconds(3'999)));  // towards zero
  EXPECT_EQ(d.to_chrono<minutes>(), some(minutes(0)));
  EXPECT_EQ(d.to_chrono<duration<u8>>(), some(duration<u8>(3)));
  EXPECT_TRUE(Duration::from_secs(256).to_chrono<duration<u8>>().is_none());  // count does not fit
  EXPECT_TRUE(Duration::MAX.to_chrono<nanoseconds>().is_none());
  // A u64 count of seconds just holds MAX, because its nanoseconds are cut off and not rounded up.
  EXPECT_EQ(Duration::MAX.to_chrono<duration<u64>>(), some(duration<u64>(U64_MAX)));
  // Every whole nanosecond count survives the trip there and back.
  for (u64 n : {u64{0}, u64{1}, u64{999'999'999}, u64{1'000'000'000}, U64_MAX / 2}) {
    const Duration x = Duration::from_nanos(n);
    EXPECT_EQ(Duration::from_chrono(*x.to_chrono<duration<u64, std::nano>>()), some(x)) << n;
  }
}

}  // namespace
