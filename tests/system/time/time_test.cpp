// The monotonic and wall clocks: tick conversions, arithmetic, differences and renderings.
#include "vrel/system/time/instant.h"
#include "vrel/system/time/system_time.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cerrno>
#include <string>
#include <sys/time.h>
#include <time.h>

using namespace vrel;
using vrel::time::Duration;
using vrel::time::Instant;
using vrel::time::SystemTime;
using vrel::time::SystemTimeError;
using vrel::time::UNIX_EPOCH;
using vrel_test::show;
namespace ti = vrel::sys::unix::unix_internal;

namespace {

// Checks clock arithmetic on hand-made values, and reads the real clocks only where ordering or
// agreement is at stake. Monotonic instants are raw tick counts turned into durations through a
// numerator/denominator timebase, while wall times are signed seconds plus nanoseconds counted
// forward from them. Both report overflow as `None` in checked forms and as a panic in operators.
// The small builders below bypass the clocks so that limits can be hit exactly.
constexpr u64 U64_MAX = ~u64{0};

Duration d(u64 s, u32 n) { return Duration::new_(s, n); }
// `t` is in ticks, not nanoseconds; the two coincide only under a 1/1 timebase.
Instant at(u64 t) { return Instant::from_inner(sys::unix::time::Instant{t}); }
// Callers pass `ns` within 0 to 999,999,999 even before the epoch: -1.5 s is written as (-2,
// 500,000,000).
SystemTime wall(i64 s, i64 ns) { return SystemTime::from_inner(sys::unix::time::SystemTime{{s, ns}}); }

// --- ticks -----------------------------------------------------------------------------------

TEST(Timebase, FetchedOnceAndCachedAsOneWord) {
  ti::Timebase tb = ti::timebase();
  EXPECT_NE(tb.numer, 0u);
  EXPECT_NE(tb.denom, 0u);
  // The denominator fills the high 32 bits and the numerator the low ones. As neither is zero, a
  // zero word can stand for "not fetched yet".
  EXPECT_EQ(ti::INFO_BITS.load(), (u64{tb.denom} << 32) | tb.numer);
  // A cleared cache is fetched again, with the same answer.
  ti::INFO_BITS.store(0);
  ti::Timebase again = ti::timebase();
  EXPECT_EQ(again.numer, tb.numer);
  EXPECT_EQ(again.denom, tb.denom);
  EXPECT_NE(ti::INFO_BITS.load(), 0u);
}

TEST(Timebase, ConversionsUnderAFractionalTimebase) {
  // 125/3: each tick is 41.666... ns.
  const ti::Timebase tb{125, 3};
  // Nanoseconds are ticks * 125 / 3, so 3 ticks give exactly 125.
  EXPECT_EQ(ti::duration_from_ticks(3, tb), d(0, 125));
  EXPECT_EQ(ti::duration_from_ticks(4, tb), d(0, 166));          // 500/3 rounds down
  EXPECT_EQ(ti::duration_from_ticks(24'000'000, tb), d(1, 0));
  // A tick difference whose nanoseconds pass 64 bits is still exact.
  EXPECT_EQ(ti::duration_from_ticks(U64_MAX, tb), d(768'614'336'404, 564'650'625));

  // The reverse direction swaps the fraction: 1,000,000,000 * 3 / 125 is 24,000,000 ticks.
  EXPECT_EQ(ti::ticks_from_duration(d(1, 0), tb), Option<u64>(24'000'000));
  EXPECT_EQ(ti::ticks_from_duration(d(0, 125), tb), Option<u64>(3));
  EXPECT_EQ(ti::ticks_from_duration(d(0, 100), tb), Option<u64>(2));   // 2.4 ticks
  EXPECT_EQ(ti::ticks_from_duration(Duration::MAX, tb), None);          // nanoseconds overflow
  // This duration is exactly 2^64 - 1 ns, the largest that still fits in 64 bits.
  EXPECT_EQ(ti::ticks_from_duration(d(18'446'744'073, 709'551'615), ti::Timebase{1, 1}), Option<u64>(U64_MAX));
  // The tick count itself overflows under a timebase finer than a nanosecond.
  EXPECT_EQ(ti::ticks_from_duration(d(18'446'744'073, 0), ti::Timebase{1, 2}), None);

  // 30 / 4 rounds down to 7; the next line has a quotient too large for 64 bits.
  EXPECT_EQ(ti::mul_div_u64(10, 3, 4), Option<u64>(7));
  EXPECT_EQ(ti::mul_div_u64(U64_MAX, 2, 1), None);
}

// Each direction divides by a different half of the timebase: ticks to duration by the
// denominator, duration to ticks by the numerator.
TEST(TimebaseDeathTest, ZeroTimebasePanics) {
  VREL_EXPECT_PANIC(ti::duration_from_ticks(1, ti::Timebase{1, 0}), "attempt to divide by zero");
  VREL_EXPECT_PANIC(ti::ticks_from_duration(d(1, 0), ti::Timebase{0, 1}), "attempt to divide by zero");
}

// --- Instant ---------------------------------------------------------------------------------

TEST(Instant, NowIsMonotonicAndMeasuresElapsedTime) {
  Instant a = Instant::now();
  struct timespec pause = {0, 2'000'000};
  nanosleep(&pause, nullptr);
  Instant b = Instant::now();
  EXPECT_LE(a, b);
  EXPECT_GE(b.duration_since(a), d(0, 2'000'000));
  // `elapsed` reads the clock after `b` was taken, so it cannot be the smaller of the two.
  EXPECT_GE(a.elapsed(), b - a);
}

TEST(Instant, DifferencesAndTheirCheckedForms) {
  Instant early = at(1'000), late = at(3'500'000'000);
  ti::Timebase tb = ti::timebase();
  // The expected span goes through the host's timebase, so the test does not assume how long a
  // tick is.
  Duration span = ti::duration_from_ticks(late.as_inner().t - early.as_inner().t, tb);
  EXPECT_EQ(late.duration_since(early), span);
  EXPECT_EQ(late - early, span);
  EXPECT_EQ(late.checked_duration_since(early), Option<Duration>(span));
  EXPECT_EQ(early.checked_duration_since(late), None);
  EXPECT_EQ(early.saturating_duration_since(late), Duration::ZERO);
  EXPECT_EQ(early.duration_since(early), Duration::ZERO);
}

TEST(Instant, ShiftsByDurations) {
  Instant base = at(5'000'000'000);
  Instant later = base + d(1, 500);
  // The round trip is exact only when the duration is a whole number of ticks. 1,000,000,500 ns is
  // one under 1/1 and also under 125/3, where it makes 24,000,012 ticks.
  EXPECT_EQ(later - base, d(1, 500));
  EXPECT_EQ(later - d(1, 500), base);
  EXPECT_EQ(base.checked_add(Duration::MAX), None);
  EXPECT_EQ(at(U64_MAX).checked_add(Duration::NANOSECOND), None);
  EXPECT_EQ(at(0).checked_sub(Duration::NANOSECOND), None);
  // Landing on tick 0 takes one tick per nanosecond: 5 s must equal the 5,000,000,000 ticks of
  // `base`. Reaching zero is allowed; only going below it gives `None`.
  EXPECT_EQ(base.checked_sub(d(5, 0)), Option<Instant>(at(0)));
  Instant x = base;
  x += d(2, 0);
  x -= d(1, 0);
  EXPECT_EQ(x - base, d(1, 0));
}

TEST(InstantDeathTest, PanicsWithTheirMessages) {
  Instant early = at(10), late = at(20);
  VREL_EXPECT_PANIC(early.duration_since(late), "supplied instant is later than self");
  VREL_EXPECT_PANIC(early - late, "supplied instant is later than self");
  VREL_EXPECT_PANIC(at(U64_MAX) + Duration::NANOSECOND, "overflow when adding duration to instant");
  VREL_EXPECT_PANIC(at(0) - Duration::NANOSECOND, "overflow when subtracting duration from instant");
  // The compound operator must panic with the same text as the plain one.
  Instant x = at(0);
  VREL_EXPECT_PANIC(x -= Duration::SECOND, "overflow when subtracting duration from instant");
}

TEST(Instant, DebugShowsTheTicks) { EXPECT_EQ(show<"{:?}">(at(42)), "Instant { t: 42 }"); }

// --- SystemTime ------------------------------------------------------------------------------

TEST(SystemTime, NowAgreesWithTheHostClock) {
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  // Taken between two host readings, so it is bounded on both sides without a guessed tolerance.
  SystemTime now = SystemTime::now();
  gettimeofday(&after, nullptr);
  EXPECT_LE(SystemTime::from_timeval(before), now);
  EXPECT_LE(now, SystemTime::from_timeval(after));
  Result<Duration, SystemTimeError> since = now.duration_since(UNIX_EPOCH);
  ASSERT_TRUE(since.is_ok());
  EXPECT_GT(since.unwrap().as_secs(), 1'500'000'000u);
  EXPECT_TRUE(UNIX_EPOCH.elapsed().is_ok());
}

TEST(SystemTime, DifferencesReportTheDistanceEitherWay) {
  // 100 ns is less than 200 ns, so a second is borrowed: 2 s less 100 ns is 1 s and 999,999,900
  // ns.
  EXPECT_EQ(wall(5, 100).duration_since(wall(3, 200)).unwrap(), d(1, 999'999'900));
  EXPECT_EQ(wall(5, 300).duration_since(wall(3, 200)).unwrap(), d(2, 100));
  Result<Duration, SystemTimeError> r = UNIX_EPOCH.duration_since(wall(7, 5));
  ASSERT_TRUE(r.is_err());
  // The error carries the distance as a positive duration, so a caller can still learn how far
  // apart the times are.
  EXPECT_EQ(r.unwrap_err().duration(), d(7, 5));
  EXPECT_EQ(wall(1, 0).duration_since(wall(1, 0)).unwrap(), Duration::ZERO);
  // Across the epoch and across the whole range of seconds.
  EXPECT_EQ(wall(1, 0).duration_since(wall(-2, 500'000'000)).unwrap(), d(2, 500'000'000));
  // The difference is 2^64 - 1 seconds, which overflows i64 but just fits the unsigned seconds of
  // a duration.
  EXPECT_EQ(wall(INT64_MAX, 0).duration_since(wall(INT64_MIN, 0)).unwrap(), d(U64_MAX, 0));
  // A later "now" than the receiver is an error, not a panic.
  EXPECT_TRUE(wall(INT64_MAX, 0).elapsed().is_err());
}

TEST(SystemTime, CheckedShifts) {
  EXPECT_EQ(wall(1, 999'999'999).checked_add(d(0, 1)), Option<SystemTime>(wall(2, 0)));
  EXPECT_EQ(wall(2, 0).checked_sub(d(0, 1)), Option<SystemTime>(wall(1, 999'999'999)));
  // -1.5 s is kept as -2 s plus half a second, since the nanosecond part may not be negative.
  EXPECT_EQ(UNIX_EPOCH.checked_sub(d(1, 500'000'000)), Option<SystemTime>(wall(-2, 500'000'000)));
  EXPECT_EQ(UNIX_EPOCH.checked_add(d(u64{1} << 63, 0)), None);   // seconds do not fit i64
  // The largest count of seconds that fits, one less than the 2^63 refused above.
  EXPECT_EQ(UNIX_EPOCH.checked_add(d(INT64_MAX, 0)), Option<SystemTime>(wall(INT64_MAX, 0)));
  EXPECT_EQ(wall(INT64_MAX, 999'999'999).checked_add(d(0, 1)), None);  // the carried second
  EXPECT_EQ(wall(INT64_MIN, 0).checked_sub(d(0, 1)), None);            // the borrowed second
  // The amount subtracted is as large as i64 allows, and -1 - (2^63 - 1) lands exactly on the
  // minimum.
  EXPECT_EQ(wall(-1, 0).checked_sub(d(INT64_MAX, 0)), Option<SystemTime>(wall(INT64_MIN, 0)));
  SystemTime t = UNIX_EPOCH;
  t += d(3, 0);
  t -= d(1, 1);
  // 3 s less 1 s and 1 ns borrows a second, leaving 1.999999999 s.
  EXPECT_EQ(t, wall(1, 999'999'999));
}

TEST(SystemTimeDeathTest, OperatorsPanicWithTheInstantTexts) {
  VREL_EXPECT_PANIC(UNIX_EPOCH + d(u64{1} << 63, 0), "overflow when adding duration to instant");
  VREL_EXPECT_PANIC(wall(INT64_MIN, 0) - Duration::NANOSECOND, "overflow when subtracting duration from instant");
}

TEST(SystemTime, FromPlatformRecords) {
  struct timeval tv = {12, 345'678};
  EXPECT_EQ(SystemTime::from_timeval(tv), wall(12, 345'678'000));
  struct timespec ts = {-3, 5};
  EXPECT_EQ(SystemTime::from_timespec(ts), wall(-3, 5));

  // Fractions outside one second are carried into the seconds, so order and differences hold.
  struct timeval big = {1, 2'500'000}, negative = {1, -1};
  // 2,500,000 µs is two whole seconds and a half, so 1 s becomes 3.5 s; the negative case borrows
  // instead, 1 s less 1 µs.
  EXPECT_EQ(SystemTime::from_timeval(big), wall(3, 500'000'000));
  EXPECT_EQ(SystemTime::from_timeval(negative), wall(0, 999'999'000));
  struct timespec extreme = {INT64_MAX, 1'000'000'000}, low = {INT64_MIN, -1};
  // When the carried second does not fit, the time is clamped to the last representable
  // nanosecond, and below the minimum to the first.
  EXPECT_EQ(SystemTime::from_timespec(extreme), wall(INT64_MAX, 999'999'999));
  EXPECT_EQ(SystemTime::from_timespec(low), wall(INT64_MIN, 0));
}

TEST(SystemTime, Renderings) {
  EXPECT_EQ(show<"{:?}">(UNIX_EPOCH), "SystemTime { tv_sec: 0, tv_nsec: 0 }");
  EXPECT_EQ(show<"{:?}">(wall(-5, 7)), "SystemTime { tv_sec: -5, tv_nsec: 7 }");
  SystemTimeError e(d(1, 500'000'000));
  EXPECT_EQ(show<"{}">(e), "second time provided was later than self");
  // The text has 40 characters, so a width of 50 would add ten spaces; none appear, because this
  // rendering ignores padding.
  EXPECT_EQ(show<"[{:>50}]">(e), "[second time provided was later than self]");
  EXPECT_EQ(show<"{:?}">(e), "SystemTimeError(1.5s)");
  EXPECT_EQ(vrel_test::str(e.description()), "other time was not earlier than self");
}

// The expected text is built from `strerror`, so the test follows the host's wording for the error
// code.
TEST(SystemTimeDeathTest, ClockFailurePanicsAsAnUnwrappedError) {
  // The error is the platform's, in its `Debug` form.
  VREL_EXPECT_PANIC(ti::unwrap_os_error(EFAULT, Location{}),
                    "called `Result::unwrap()` on an `Err` value: Os { code: " + std::to_string(EFAULT) +
                        ", kind: Other, message: \"" + std::string(strerror(EFAULT)) + "\" }");
}

}  // namespace
