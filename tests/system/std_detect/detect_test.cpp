/*
 * Checks how processor features are derived from CPUID and XCR0, how the answers are cached, and
 * how they compare with the host. The detection tests build a FakeCpu, change a register or two,
 * and run detection through reader functions that answer from it, so they need no particular
 * hardware and can also assert which leaves were asked. Results are compared as 64-bit sets in
 * which a feature's id is its bit position. The later tests work on the process-wide cache
 * instead, and the cache test has to leave it holding real answers for those that follow.
 */
#include "vrel/system/std_detect/detect.h"

#include "tests/support/panic.h"
#include "vrel/core/std_detect/internal/cpuid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vrel;
using namespace vrel::std_detect;
using std_detect_internal::CpuidResult;
using std_detect_internal::Readers;

// A processor made of fixed register values; leaves it does not list read as zeros. It records
// every question, so tests can tell what detection asked.
struct FakeCpu {
  // Keyed by leaf and sub-leaf, so {7, 0} and {7, 1} are separate entries.
  std::map<std::pair<u32, u32>, CpuidResult> leaves;
  u64 xcr0 = 0;
  // In call order with repeats kept; nothing clears it between runs on the same object.
  std::vector<std::pair<u32, u32>> asked;
  int xgetbv_calls = 0;
};
// The readers are plain functions with no context argument, so the processor they answer for is
// passed through this pointer. It must be set before either of them is called.
FakeCpu* g_cpu = nullptr;

// Looks up with find, not operator[], so that asking about an unlisted leaf does not add it to the
// map.
CpuidResult fake_cpuid(u32 leaf, u32 sub) {
  g_cpu->asked.push_back({leaf, sub});
  auto it = g_cpu->leaves.find({leaf, sub});
  return it == g_cpu->leaves.end() ? CpuidResult{0, 0, 0, 0} : it->second;
}
// Ignores which extended control register is asked for and gives the XCR0 value.
u64 fake_xgetbv(u32) {
  ++g_cpu->xgetbv_calls;
  return g_cpu->xcr0;
}

// Takes the processor by reference because the readers write their records into it, and the tests
// look at those after the call. g_cpu still points at it on return.
u64 detect(FakeCpu& cpu) {
  g_cpu = &cpu;
  Readers r{&fake_cpuid, &fake_xgetbv};
  return std_detect_internal::detect_features_with(r).set;
}

// The one must be 64 bits wide: ids run up to 48 (rtm), beyond what a shift of a 32-bit value can
// reach.
u64 bits(std::initializer_list<Feature::Id> fs) {
  u64 s = 0;
  for (auto f : fs) s |= u64{1} << f;
  return s;
}

// Vendor strings as leaf 0 returns them in EBX, EDX, ECX.
CpuidResult vendor(u32 max_leaf, const char (&s)[13]) {
  // Packs four characters with the first in the lowest byte, as the registers hold them: "Genu"
  // becomes 0x756e6547.
  auto w = [&](int i) { return u32(u8(s[i])) | u32(u8(s[i + 1])) << 8 | u32(u8(s[i + 2])) << 16 | u32(u8(s[i + 3])) << 24; };
  // The fields are in EAX, EBX, ECX, EDX order while the text runs EBX, EDX, ECX, hence offsets 0,
  // 8, 4. For "GenuineIntel", EBX gets "Genu", ECX "ntel" and EDX "ineI".
  return CpuidResult{max_leaf, w(0), w(8), w(4)};
}

// Bits 26 and 27 of leaf 1's ECX: the processor has XSAVE, and the operating system has turned it
// on, which is what makes XCR0 readable.
constexpr u32 XSAVE_OSXSAVE = (1u << 26) | (1u << 27);

// A processor that reports everything, on the given vendor, with the given XCR0.
FakeCpu everything(const char (&v)[13], u64 xcr0) {
  FakeCpu c;
  // 13 is the highest basic leaf, just enough for the xsave variants in leaf 13 to be asked for.
  c.leaves[{0, 0}] = vendor(13, v);
  c.leaves[{1, 0}] = {0, 0, ~0u, ~0u};
  // EAX of sub-leaf 0 is the highest sub-leaf, so 1 makes sub-leaf 1 available.
  c.leaves[{7, 0}] = {1, ~0u, ~0u, ~0u};
  c.leaves[{7, 1}] = {~0u, 0, 0, 0};
  c.leaves[{13, 1}] = {~0u, 0, 0, 0};
  c.leaves[{0x80000000u, 0}] = {0x80000008u, 0, 0, 0};
  c.leaves[{0x80000001u, 0}] = {0, 0, ~0u, 0};
  c.xcr0 = xcr0;
  return c;
}

// One bit for each id; with 49 features this is bits 0 to 48.
constexpr u64 ALL = (u64{1} << FEATURE_COUNT) - 1;
// Features expected to vanish when the sse and ymm state bits of XCR0 (0x6) are not both set. f16c
// is not among them, so the tests expect it to stay even then.
const u64 AVX_GATED = bits({Feature::avx, Feature::avx2, Feature::fma, Feature::xsave, Feature::xsaveopt,
                            Feature::xsaves, Feature::xsavec});
// Relies on the avx512 ids being consecutive: a feature numbered between these two ends counts as
// gated by the 512-bit state too.
u64 avx512_gated() {
  u64 s = 0;
  for (u32 f = Feature::avx512f; f <= Feature::avx512vp2intersect; ++f) s |= u64{1} << f;
  return s;
}
const u64 VENDOR_ONLY = bits({Feature::sse4a, Feature::tbm});

// Only the highest leaf is lowered and the other leaves stay full, so a detection that read on
// would both find features and leave extra entries in the record.
TEST(DetectFeatures, HighestLeafZeroAsksNothingElse) {
  FakeCpu c = everything("GenuineIntel", 0xE7);
  c.leaves[{0, 0}].eax = 0;
  EXPECT_EQ(detect(c), 0u);
  ASSERT_EQ(c.asked.size(), 1u);
  EXPECT_EQ(c.asked[0], std::make_pair(0u, 0u));
  EXPECT_EQ(c.xgetbv_calls, 0);
}

// The 256-bit group needs XCR0 bits 1 and 2 (0x6), the 512-bit group bits 5 to 7 (0xE0) as well.
// 0x67 lacks bit 7, so only the 512-bit group goes; 0xE3 lacks bit 2, so both go although the 0xE0
// bits are set.
TEST(DetectFeatures, OperatingSystemStateGatesWideRegisters) {
  struct Case {
    u64 xcr0;
    u64 absent;
  } cases[] = {
      {0x1, AVX_GATED | avx512_gated()},       // x87 only
      {0x3, AVX_GATED | avx512_gated()},       // no upper ymm halves
      {0x5, AVX_GATED | avx512_gated()},       // no sse state
      {0x7, avx512_gated()},                   // 256-bit yes, 512-bit no
      {0x67, avx512_gated()},                  // zmm16-31 missing
      {0xE3, AVX_GATED | avx512_gated()},      // 512-bit bits without the 256-bit ones
      {0xE7, 0},
  };
  for (const Case& k : cases) {
    FakeCpu c = everything("AuthenticAMD", k.xcr0);
    EXPECT_EQ(detect(c), ALL & ~k.absent) << "xcr0=" << k.xcr0;
    EXPECT_EQ(c.xgetbv_calls, 1);
  }
  // Without OSXSAVE the register is not read at all.
  FakeCpu c = everything("AuthenticAMD", 0xE7);
  // Clears OSXSAVE alone. The XSAVE bit is still reported, yet xsave itself is expected to be
  // absent along with the rest of its group.
  c.leaves[{1, 0}].ecx &= ~(1u << 27);
  EXPECT_EQ(detect(c), ALL & ~(AVX_GATED | avx512_gated()));
  EXPECT_EQ(c.xgetbv_calls, 0);
}

// The lookalike differs from the AMD string in its last letter only, so a comparison of just part
// of the vendor string would fail here. lzcnt is in the same register as sse4a and tbm, and its
// presence for each vendor shows that only those two depend on the vendor.
TEST(DetectFeatures, VendorOnlyFeatures) {
  struct Case {
    const char* name;
    FakeCpu cpu;
    u64 expect;
  } cases[] = {
      {"Intel", everything("GenuineIntel", 0xE7), ALL & ~VENDOR_ONLY},
      {"AMD", everything("AuthenticAMD", 0xE7), ALL},
      {"Hygon", everything("HygonGenuine", 0xE7), ALL},
      {"lookalike", everything("AuthenticAMX", 0xE7), ALL & ~VENDOR_ONLY},
  };
  for (Case& k : cases) {
    u64 got = detect(k.cpu);
    EXPECT_EQ(got, k.expect) << k.name;
    EXPECT_TRUE(got & bits({Feature::lzcnt})) << k.name;
  }
}

TEST(DetectFeatures, LowHighestLeafSkipsLeaves7And13) {
  FakeCpu c = everything("AuthenticAMD", 0xE7);
  // Leaves 7 and 13 are still filled in, so the limit of 6 is the only reason not to ask for them.
  // avx and xsave come from leaf 1 and must survive.
  c.leaves[{0, 0}].eax = 6;
  u64 got = detect(c);
  for (auto [leaf, sub] : c.asked) EXPECT_TRUE(leaf != 7 && leaf != 13) << leaf;
  EXPECT_EQ(got & bits({Feature::avx2, Feature::bmi1, Feature::avx512f, Feature::xsaveopt}), 0u);
  EXPECT_TRUE(got & bits({Feature::avx, Feature::xsave}));

  // Leaf 7 sub-leaf 1 only when sub-leaf 0 says it exists; leaf 13 only from 13 on.
  FakeCpu d = everything("AuthenticAMD", 0xE7);
  // 12 admits leaf 7 but not leaf 13, and the zero EAX below rules out sub-leaf 1. avx512f must
  // still be found, since it comes from sub-leaf 0.
  d.leaves[{0, 0}].eax = 12;
  d.leaves[{7, 0}].eax = 0;
  got = detect(d);
  for (auto [leaf, sub] : d.asked) EXPECT_FALSE((leaf == 7 && sub == 1) || leaf == 13) << leaf << "." << sub;
  EXPECT_EQ(got & bits({Feature::avx512bf16, Feature::xsaveopt, Feature::xsavec, Feature::xsaves}), 0u);
  EXPECT_TRUE(got & bits({Feature::avx512f}));

  // No extended leaf 0x80000001.
  FakeCpu e = everything("AuthenticAMD", 0xE7);
  // The highest extended leaf is now 0x80000000 itself, so the contents of 0x80000001 must not
  // count although they are all ones.
  e.leaves[{0x80000000u, 0}].eax = 0x80000000u;
  EXPECT_EQ(detect(e) & bits({Feature::lzcnt, Feature::sse4a, Feature::tbm}), 0u);
}

// Each feature comes from exactly one register bit.
TEST(DetectFeatures, EachFeatureFromItsBit) {
  // The order must match the regs array in the loop below, which is indexed by these values.
  enum Reg { EAX, EBX, ECX, EDX };
  struct Source {
    Feature::Id f;
    u32 leaf, sub;
    Reg reg;
    u32 bit;
  } table[] = {
      {Feature::aes, 1, 0, ECX, 25},        {Feature::pclmulqdq, 1, 0, ECX, 1},
      {Feature::rdrand, 1, 0, ECX, 30},     {Feature::rdseed, 7, 0, EBX, 18},
      {Feature::tsc, 1, 0, EDX, 4},         {Feature::mmx, 1, 0, EDX, 23},
      {Feature::sse, 1, 0, EDX, 25},        {Feature::sse2, 1, 0, EDX, 26},
      {Feature::sse3, 1, 0, ECX, 0},        {Feature::ssse3, 1, 0, ECX, 9},
      {Feature::sse4_1, 1, 0, ECX, 19},     {Feature::sse4_2, 1, 0, ECX, 20},
      {Feature::sse4a, 0x80000001u, 0, ECX, 6}, {Feature::sha, 7, 0, EBX, 29},
      {Feature::avx, 1, 0, ECX, 28},        {Feature::avx2, 7, 0, EBX, 5},
      {Feature::avx512f, 7, 0, EBX, 16},    {Feature::avx512cd, 7, 0, EBX, 28},
      {Feature::avx512er, 7, 0, EBX, 27},   {Feature::avx512pf, 7, 0, EBX, 26},
      {Feature::avx512bw, 7, 0, EBX, 30},   {Feature::avx512dq, 7, 0, EBX, 17},
      {Feature::avx512vl, 7, 0, EBX, 31},   {Feature::avx512ifma, 7, 0, EBX, 21},
      {Feature::avx512vbmi, 7, 0, ECX, 1},  {Feature::avx512vpopcntdq, 7, 0, ECX, 14},
      {Feature::avx512vbmi2, 7, 0, ECX, 6}, {Feature::avx512gfni, 7, 0, ECX, 8},
      {Feature::avx512vaes, 7, 0, ECX, 9},  {Feature::avx512vpclmulqdq, 7, 0, ECX, 10},
      {Feature::avx512vnni, 7, 0, ECX, 11}, {Feature::avx512bitalg, 7, 0, ECX, 12},
      {Feature::avx512bf16, 7, 1, EAX, 5},  {Feature::avx512vp2intersect, 7, 0, EDX, 8},
      {Feature::f16c, 1, 0, ECX, 29},       {Feature::fma, 1, 0, ECX, 12},
      {Feature::bmi1, 7, 0, EBX, 3},        {Feature::bmi2, 7, 0, EBX, 8},
      {Feature::lzcnt, 0x80000001u, 0, ECX, 5}, {Feature::tbm, 0x80000001u, 0, ECX, 21},
      {Feature::popcnt, 1, 0, ECX, 23},     {Feature::fxsr, 1, 0, EDX, 24},
      {Feature::xsaveopt, 13, 1, EAX, 0},   {Feature::xsaves, 13, 1, EAX, 3},
      {Feature::xsavec, 13, 1, EAX, 1},     {Feature::cmpxchg16b, 1, 0, ECX, 13},
      {Feature::adx, 7, 0, EBX, 19},        {Feature::rtm, 7, 0, EBX, 11},
  };
  // All but "xsave", whose bit the base processor needs for XCR0.
  ASSERT_EQ(std::size(table), FEATURE_COUNT - 1);

  // The least processor on which a single added bit can show up: highest leaves that reach every
  // source in the table, a vendor that allows sse4a and tbm, and full XCR0 state so that no gate
  // hides the bit.
  auto base = [] {
    FakeCpu c;
    c.leaves[{0, 0}] = vendor(13, "AuthenticAMD");
    c.leaves[{1, 0}] = {0, 0, XSAVE_OSXSAVE, 0};
    c.leaves[{7, 0}] = {1, 0, 0, 0};
    c.leaves[{0x80000000u, 0}] = {0x80000001u, 0, 0, 0};
    c.xcr0 = 0xE7;
    return c;
  };
  // Proves that the base yields xsave and nothing else, so any further feature seen in the loop is
  // due to the bit added there.
  FakeCpu plain = base();
  ASSERT_EQ(detect(plain), bits({Feature::xsave}));
  for (const Source& s : table) {
    FakeCpu c = base();
    // Creates a zeroed entry where the base has none, such as {7, 1} or {13, 1}. Existing entries
    // keep their bits, which leaf 1 needs for its XSAVE pair.
    CpuidResult& r = c.leaves[{s.leaf, s.sub}];
    u32* regs[] = {&r.eax, &r.ebx, &r.ecx, &r.edx};
    *regs[s.reg] |= 1u << s.bit;
    // Equality catches both a feature read from the wrong bit and a bit that turns on a second
    // feature. It also means features are reported independently: avx2 is expected here without
    // avx.
    EXPECT_EQ(detect(c), bits({s.f, Feature::xsave})) << Feature(s.f).to_str().data();
  }
}

TEST(FeatureCache, WordsAfterInitialization) {
  // Bit 63 of a word marks it as filled, so a stored result with no features differs from a cache
  // that was never filled, whose words are zero.
  std_detect_internal::store_cache(Initializer{});
  EXPECT_EQ(CACHE.words[0].load(), u64{1} << 63);
  EXPECT_EQ(CACHE.words[1].load(), u64{1} << 63);
  EXPECT_FALSE(is_x86_feature_detected(Feature::sse2));

  std_detect_internal::store_cache(Initializer{bits({Feature::aes, Feature::rtm})});
  // aes is id 0 and gives the 1; rtm is id 48. The second word holds only its marker.
  EXPECT_EQ(CACHE.words[0].load(), (u64{1} << 63) | 1 | (u64{1} << 48));
  EXPECT_TRUE(is_x86_feature_detected(Feature::rtm));
  EXPECT_FALSE(is_x86_feature_detected(Feature::sse2));

  // An empty cache detects on the first question.
  CACHE.words[0].store(0);
  // Besides testing lazy detection, emptying both words replaces the made-up features stored above
  // with this machine's own, which AgreeWithHostView compares with the kernel's when it runs later
  // in the same process.
  CACHE.words[1].store(0);
  u64 real = detect_features().set;
  EXPECT_EQ(is_x86_feature_detected(Feature::sse2), ((real >> Feature::sse2) & 1) != 0);
  EXPECT_EQ(CACHE.words[0].load(), real | (u64{1} << 63));
  EXPECT_EQ(CACHE.words[1].load(), u64{1} << 63);
  EXPECT_EQ(VREL_IS_X86_FEATURE_DETECTED("sse4.2"), is_x86_feature_detected(Feature::sse4_2));
}

TEST(Features, ListingAndNames) {
  std::vector<std::string> names;
  std::set<std::string> unique;
  for (auto [name, on] : features()) {
    names.emplace_back(name.data(), name.len());
    unique.insert(names.back());
    // The name has just been appended, so size minus one is its position, which must equal the
    // feature's id: the listing has to be in id order.
    EXPECT_EQ(on, is_x86_feature_detected(Feature(static_cast<Feature::Id>(names.size() - 1))));
  }
  ASSERT_EQ(names.size(), 49u);
  EXPECT_EQ(unique.size(), 49u);
  EXPECT_EQ(names.front(), "aes");
  EXPECT_EQ(names.back(), "rtm");
  // The positions checked here and below pin the numbering, so inserting or reordering ids shows
  // up even if the count stays right.
  EXPECT_EQ(names[10], "sse4.1");
  EXPECT_EQ(names[33], "avx512vp2intersect");
  VREL_EXPECT_PANIC(Feature(Feature::_last).to_str(), "internal error: entered unreachable code");
}

// This machine's answers against the kernel's own reading of the same registers.
TEST(Features, AgreeWithHostView) {
  std::ifstream in("/proc/cpuinfo");
  std::string line, flags_line;
  // Stops at the first line that starts with "flags", so only the first processor listed is
  // compared.
  while (std::getline(in, line))
    if (line.rfind("flags", 0) == 0) {
      flags_line = line.substr(line.find(':') + 1);
      break;
    }
  if (flags_line.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags here";
  std::set<std::string> host;
  std::istringstream ss(flags_line);
  // Splitting on whitespace gives whole names, so "sse" cannot match inside "sse2".
  for (std::string f; ss >> f;) host.insert(f);

  // Our name, the kernel's name, and whether our answer adds a condition the kernel's does not
  // (then only "ours implies the kernel's" holds).
  struct Map {
    // The kernel's spelling can differ altogether, as with "pni" for sse3, "abm" for lzcnt and
    // "cx16" for cmpxchg16b.
    Feature::Id f;
    const char* host;
    bool stricter;
  } maps[] = {
      {Feature::aes, "aes", false},          {Feature::pclmulqdq, "pclmulqdq", false},
      {Feature::rdrand, "rdrand", false},    {Feature::rdseed, "rdseed", false},
      {Feature::tsc, "tsc", false},          {Feature::mmx, "mmx", false},
      {Feature::sse, "sse", false},          {Feature::sse2, "sse2", false},
      {Feature::sse3, "pni", false},         {Feature::ssse3, "ssse3", false},
      {Feature::sse4_1, "sse4_1", false},    {Feature::sse4_2, "sse4_2", false},
      {Feature::sse4a, "sse4a", false},      {Feature::sha, "sha_ni", false},
      {Feature::avx, "avx", false},          {Feature::avx2, "avx2", false},
      {Feature::avx512f, "avx512f", false},  {Feature::avx512cd, "avx512cd", false},
      {Feature::avx512er, "avx512er", false}, {Feature::avx512pf, "avx512pf", false},
      {Feature::avx512bw, "avx512bw", false}, {Feature::avx512dq, "avx512dq", false},
      {Feature::avx512vl, "avx512vl", false}, {Feature::avx512ifma, "avx512ifma", false},
      {Feature::avx512vbmi, "avx512vbmi", false}, {Feature::avx512vpopcntdq, "avx512_vpopcntdq", false},
      {Feature::avx512vbmi2, "avx512_vbmi2", false}, {Feature::avx512gfni, "gfni", true},
      {Feature::avx512vaes, "vaes", true},   {Feature::avx512vpclmulqdq, "vpclmulqdq", true},
      {Feature::avx512vnni, "avx512_vnni", false}, {Feature::avx512bitalg, "avx512_bitalg", false},
      {Feature::avx512bf16, "avx512_bf16", false}, {Feature::avx512vp2intersect, "avx512_vp2intersect", false},
      {Feature::f16c, "f16c", false},        {Feature::fma, "fma", false},
      {Feature::bmi1, "bmi1", false},        {Feature::bmi2, "bmi2", false},
      {Feature::lzcnt, "abm", false},        {Feature::tbm, "tbm", false},
      {Feature::popcnt, "popcnt", false},    {Feature::fxsr, "fxsr", false},
      {Feature::xsave, "xsave", true},       {Feature::xsaveopt, "xsaveopt", true},
      {Feature::xsaves, "xsaves", true},     {Feature::xsavec, "xsavec", true},
      {Feature::cmpxchg16b, "cx16", false},  {Feature::adx, "adx", false},
      {Feature::rtm, "rtm", false},
  };
  // Makes a newly added feature fail here until it has a row in the table.
  ASSERT_EQ(std::size(maps), FEATURE_COUNT);
  for (const Map& m : maps) {
    bool ours = is_x86_feature_detected(m.f);
    bool theirs = host.count(m.host) != 0;
    // For gfni on a machine without 512-bit state, ours is false and the kernel's may be true,
    // which passes; ours true with the kernel's false still fails.
    if (m.stricter)
      EXPECT_TRUE(!ours || theirs) << m.host;
    else
      EXPECT_EQ(ours, theirs) << m.host;
  }
}

}  // namespace
