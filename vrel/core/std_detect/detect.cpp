/*
 * Turns CPUID and XCR0 readings into a 64-bit feature set and publishes it in the two cache words
 * that later questions read. A first question reaches `detect_and_initialize`, which decodes the
 * hardware's answers through `detect_features_with` and hands the set to `store_cache`. The
 * readers come in as function pointers, so the decoding itself touches no shared state; only
 * `store_cache` writes `CACHE`. Features that need the wide registers must pass two tests: the
 * processor's own bit and the operating system's state bits.
 */
#include "vrel/core/std_detect/detect.h"

#include "vrel/core/panicking.h"
#include "vrel/core/std_detect/internal/cpuid.h"

namespace vrel::std_detect {

// Starts as zero before any code runs, so a question asked while other globals are still being
// constructed sees "not detected yet" and runs the detection.
Cache CACHE{};

namespace std_detect_internal {

CpuidResult cpuid(u32 leaf, u32 sub_leaf) noexcept {
  CpuidResult r;
  // ECX is loaded for every leaf: leaves 7 and 13 select their sub-leaf by it, and a leftover
  // value would pick an arbitrary one.
  __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(sub_leaf));
  return r;
}

u64 xgetbv(u32 xcr) noexcept {
  u32 lo, hi;
  // The instruction faults unless the operating system has set OSXSAVE, so a caller has to test
  // that bit first.
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
  return (u64{hi} << 32) | lo;
}

namespace {

constexpr bool bit(u32 word, u32 n) noexcept { return ((word >> n) & 1) != 0; }

// The 12 bytes of the vendor string as EBX, EDX, ECX read them (little-endian words).
constexpr u32 word_of(const char* s) noexcept {
  // Going through u8 keeps a negative char from spreading its sign bits. "Auth" gives 0x68747541.
  return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

// XCR0 state components: 1 SSE, 2 AVX (upper halves of the 256-bit registers), 5 opmask,
// 6 upper halves of zmm0-15, 7 zmm16-31.
constexpr u64 XCR0_AVX_STATE = (1u << 1) | (1u << 2);
constexpr u64 XCR0_AVX512_STATE = (1u << 5) | (1u << 6) | (1u << 7);

}  // namespace

Initializer detect_features_with(const Readers& r) {
  Initializer out;
  CpuidResult leaf0 = r.cpuid(0, 0);
  u32 max_basic = leaf0.eax;
  if (max_basic == 0) return out;  // no leaf 1: the processor tells us nothing

  bool amd_like = (leaf0.ebx == word_of("Auth") && leaf0.edx == word_of("enti") && leaf0.ecx == word_of("cAMD")) ||
                  (leaf0.ebx == word_of("Hygo") && leaf0.edx == word_of("nGen") && leaf0.ecx == word_of("uine"));

  CpuidResult leaf1 = r.cpuid(1, 0);
  u32 ecx1 = leaf1.ecx, edx1 = leaf1.edx;

  u32 ebx7 = 0, ecx7 = 0, edx7 = 0, eax7_1 = 0;
  // A leaf above the reported maximum can return another leaf's data, so without leaf 7 these
  // words stay 0 and their features read as absent.
  if (max_basic >= 7) {
    CpuidResult leaf7 = r.cpuid(7, 0);
    ebx7 = leaf7.ebx;
    ecx7 = leaf7.ecx;
    edx7 = leaf7.edx;
    if (leaf7.eax >= 1) eax7_1 = r.cpuid(7, 1).eax;
  }

  u32 ecx_ext1 = 0;
  // The extended leaves have a maximum of their own, unrelated to `max_basic`.
  if (r.cpuid(0x80000000u, 0).eax >= 0x80000001u) ecx_ext1 = r.cpuid(0x80000001u, 0).ecx;

  u64 set = 0;
  auto add = [&](Feature f, bool on) {
    if (on) set |= u64{1} << f.bit();
  };

  add(Feature::aes, bit(ecx1, 25));
  add(Feature::pclmulqdq, bit(ecx1, 1));
  add(Feature::rdrand, bit(ecx1, 30));
  add(Feature::rdseed, bit(ebx7, 18));
  add(Feature::tsc, bit(edx1, 4));
  add(Feature::mmx, bit(edx1, 23));
  add(Feature::sse, bit(edx1, 25));
  add(Feature::sse2, bit(edx1, 26));
  add(Feature::sse3, bit(ecx1, 0));
  add(Feature::ssse3, bit(ecx1, 9));
  add(Feature::sse4_1, bit(ecx1, 19));
  add(Feature::sse4_2, bit(ecx1, 20));
  add(Feature::sha, bit(ebx7, 29));
  add(Feature::f16c, bit(ecx1, 29));
  add(Feature::bmi1, bit(ebx7, 3));
  add(Feature::bmi2, bit(ebx7, 8));
  add(Feature::lzcnt, bit(ecx_ext1, 5));
  add(Feature::popcnt, bit(ecx1, 23));
  add(Feature::fxsr, bit(edx1, 24));
  add(Feature::cmpxchg16b, bit(ecx1, 13));
  add(Feature::adx, bit(ebx7, 19));
  add(Feature::rtm, bit(ebx7, 11));
  if (amd_like) {
    add(Feature::sse4a, bit(ecx_ext1, 6));
    add(Feature::tbm, bit(ecx_ext1, 21));
  }

  // The wide registers are usable only when the operating system saves them on a context
  // switch, which it announces in XCR0 (readable once OSXSAVE is set).
  if (bit(ecx1, 26) && bit(ecx1, 27)) {
    u64 xcr0 = r.xgetbv(0);
    // Both bits are required, hence the comparison with the whole mask. XCR0 = 0x7 allows AVX but
    // not AVX-512; 0xE7 allows both.
    bool os_avx = (xcr0 & XCR0_AVX_STATE) == XCR0_AVX_STATE;
    bool os_avx512 = os_avx && (xcr0 & XCR0_AVX512_STATE) == XCR0_AVX512_STATE;

    if (os_avx) {
      add(Feature::xsave, true);
      if (max_basic >= 13) {
        u32 eax13_1 = r.cpuid(13, 1).eax;
        add(Feature::xsaveopt, bit(eax13_1, 0));
        add(Feature::xsavec, bit(eax13_1, 1));
        add(Feature::xsaves, bit(eax13_1, 3));
      }
      add(Feature::avx, bit(ecx1, 28));
      add(Feature::fma, bit(ecx1, 12));
      add(Feature::avx2, bit(ebx7, 5));
    }
    if (os_avx512) {
      add(Feature::avx512f, bit(ebx7, 16));
      add(Feature::avx512cd, bit(ebx7, 28));
      add(Feature::avx512er, bit(ebx7, 27));
      add(Feature::avx512pf, bit(ebx7, 26));
      add(Feature::avx512bw, bit(ebx7, 30));
      add(Feature::avx512dq, bit(ebx7, 17));
      add(Feature::avx512vl, bit(ebx7, 31));
      add(Feature::avx512ifma, bit(ebx7, 21));
      add(Feature::avx512vbmi, bit(ecx7, 1));
      add(Feature::avx512vpopcntdq, bit(ecx7, 14));
      add(Feature::avx512vbmi2, bit(ecx7, 6));
      add(Feature::avx512gfni, bit(ecx7, 8));
      add(Feature::avx512vaes, bit(ecx7, 9));
      add(Feature::avx512vpclmulqdq, bit(ecx7, 10));
      add(Feature::avx512vnni, bit(ecx7, 11));
      add(Feature::avx512bitalg, bit(ecx7, 12));
      add(Feature::avx512bf16, bit(eax7_1, 5));
      add(Feature::avx512vp2intersect, bit(edx7, 8));
    }
  }
  out.set = set;
  return out;
}

}  // namespace std_detect_internal

Initializer detect_features() { return std_detect_internal::detect_features_with(std_detect_internal::HARDWARE); }

Initializer detect_and_initialize() { return std_detect_internal::store_cache(detect_features()); }

Initializer std_detect_internal::store_cache(Initializer init) {
  constexpr u64 LOW = Cache::INITIALIZED - 1;  // bits 0..62
  // The marker makes even an empty set nonzero, so detection is not repeated on every question.
  // Feature 62 would be the last in word 0 and 63 the first in word 1; with 49 features, word 1
  // holds only its marker.
  CACHE.words[0].store((init.set & LOW) | Cache::INITIALIZED, std::memory_order_relaxed);
  CACHE.words[1].store((init.set >> Cache::BITS_PER_WORD) | Cache::INITIALIZED, std::memory_order_relaxed);
  return init;
}

Str Feature::to_str() const {
  // The end marker equals FEATURE_COUNT and would index one past the table.
  if (VREL_UNLIKELY(id_ >= FEATURE_COUNT)) VREL_UNREACHABLE();
  return std_detect_internal::FEATURE_NAMES[id_];
}

}  // namespace vrel::std_detect
