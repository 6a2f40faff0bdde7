// Run-time detection of x86-64 instruction-set extensions, for every layer: the feature numbers,
// the process-wide cache and the question itself.
//
//   if (vrel::std_detect::is_x86_feature_detected(vrel::std_detect::Feature::avx2)) use_avx2();
//
// The processor (and, for the wide register files, the operating system) is asked once, on the
// first question; the answer is kept in `CACHE` and every later question is one relaxed load and
// a bit test. Nothing blocks and nothing is allocated, so code of the freestanding layer (the
// text validator, the byte search) may choose its vector width with it; two threads asking first
// at the same time may both run the detection and store the same words. `Feature::to_str` of the
// end marker panics with "internal error: entered unreachable code". The listing of every feature
// and the by-name test are in "vrel/system/std_detect/detect.h".
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <atomic>

namespace vrel::std_detect {

// A feature's number is its bit in the detected set; the order is fixed (callers compile the
// numbers in).
class Feature {
 public:
  enum Id : u8 {
    aes,
    pclmulqdq,
    rdrand,
    rdseed,
    tsc,
    mmx,
    sse,
    sse2,
    sse3,
    ssse3,
    sse4_1,
    sse4_2,
    sse4a,
    sha,
    avx,
    avx2,
    avx512f,
    avx512cd,
    avx512er,
    avx512pf,
    avx512bw,
    avx512dq,
    avx512vl,
    avx512ifma,
    avx512vbmi,
    avx512vpopcntdq,
    avx512vbmi2,
    avx512gfni,
    avx512vaes,
    avx512vpclmulqdq,
    avx512vnni,
    avx512bitalg,
    avx512bf16,
    avx512vp2intersect,
    f16c,
    fma,
    bmi1,
    bmi2,
    lzcnt,
    tbm,
    popcnt,
    fxsr,
    xsave,
    xsaveopt,
    xsaves,
    xsavec,
    cmpxchg16b,
    adx,
    rtm,
    _last,  // end marker, not a feature
  };

  constexpr Feature(Id id) noexcept : id_(id) {}
  constexpr Id id() const noexcept { return id_; }
  constexpr u32 bit() const noexcept { return static_cast<u32>(id_); }
  constexpr bool operator==(const Feature&) const = default;

  // The feature's name ("sse4.1", "avx512vbmi2", ...).
  VREL_API Str to_str() const;

 private:
  Id id_;
};

inline constexpr u32 FEATURE_COUNT = Feature::_last;
static_assert(FEATURE_COUNT == 49);

// The detected set: bit n is set when feature n is available.
struct Initializer {
  u64 set = 0;
  constexpr bool test(u32 bit) const noexcept { return bit < 64 && ((set >> bit) & 1) != 0; }
};

// The process-wide cache. Each word keeps 63 bits of the detected set and uses bit 63 as its
// "initialized" marker, so that 0 can mean "not detected yet":
//   word 0: bits 0..62 of the set        | 1 << 63
//   word 1: bits 63.. of the set (empty)  | 1 << 63
// Loads and stores are relaxed: the words are independent and every writer stores the same
// values.
struct Cache {
  static constexpr u64 INITIALIZED = u64{1} << 63;
  static constexpr u32 BITS_PER_WORD = 63;
  std::atomic<u64> words[2];
};
VREL_API extern Cache CACHE;

// Queries the processor (and the operating system's register-state support) now.
VREL_API Initializer detect_features();
// Runs the detection, stores both cache words and returns the set.
VREL_API Initializer detect_and_initialize();

VREL_COLD inline bool test_uncached(u32 bit) { return detect_and_initialize().test(bit); }

// Whether `f` is available. The fast path is one relaxed load.
inline bool is_x86_feature_detected(Feature f) {
  u32 bit = f.bit();
  u32 word = bit / Cache::BITS_PER_WORD;
  u64 cached = CACHE.words[word].load(std::memory_order_relaxed);
  if (VREL_UNLIKELY(cached == 0)) return test_uncached(bit);
  return ((cached >> (bit % Cache::BITS_PER_WORD)) & 1) != 0;
}

namespace std_detect_internal {
// The names, in feature order.
inline constexpr Str FEATURE_NAMES[] = {
    "aes",        "pclmulqdq",    "rdrand",     "rdseed",          "tsc",
    "mmx",        "sse",          "sse2",       "sse3",            "ssse3",
    "sse4.1",     "sse4.2",       "sse4a",      "sha",             "avx",
    "avx2",       "avx512f",      "avx512cd",   "avx512er",        "avx512pf",
    "avx512bw",   "avx512dq",     "avx512vl",   "avx512ifma",      "avx512vbmi",
    "avx512vpopcntdq", "avx512vbmi2", "avx512gfni", "avx512vaes", "avx512vpclmulqdq",
    "avx512vnni", "avx512bitalg", "avx512bf16", "avx512vp2intersect", "f16c",
    "fma",        "bmi1",         "bmi2",       "lzcnt",           "tbm",
    "popcnt",     "fxsr",         "xsave",      "xsaveopt",        "xsaves",
    "xsavec",     "cmpxchg16b",   "adx",        "rtm"};
static_assert(sizeof(FEATURE_NAMES) / sizeof(FEATURE_NAMES[0]) == FEATURE_COUNT);

void unknown_x86_feature_name();  // never defined: see `feature_named`

// The feature named `name`, found while compiling: a misspelt name does not compile.
consteval Feature feature_named(Str name) {
  for (u32 i = 0; i < FEATURE_COUNT; ++i)
    if (FEATURE_NAMES[i] == name) return Feature(static_cast<Feature::Id>(i));
  // Not a constant expression: reaching it makes the caller fail to compile.
  unknown_x86_feature_name();
  return Feature::_last;
}
}  // namespace std_detect_internal

}  // namespace vrel::std_detect

