// The exception-table reader on hand-made tables, always through a view bounded by the test's
// own buffer, so a read past the bytes shows up as an error rather than a stray load.
#include "vrel/panic_unwind/eh_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace vrel::panic_unwind {
void PrintTo(const EHAction& a, std::ostream* os) {
  static const char* const KINDS[] = {"None", "Cleanup", "Catch", "Terminate"};
  *os << KINDS[static_cast<int>(a.kind)] << "(0x" << std::hex << a.landing_pad << ")";
}
}  // namespace vrel::panic_unwind

namespace {

using namespace vrel;
using namespace vrel::panic_unwind;
namespace pe = vrel::panic_unwind::dw_eh_pe;

constexpr usize TEXT_BASE = 0x50000;
constexpr usize DATA_BASE = 0x60000;
usize text_base(void*) { return TEXT_BASE; }
usize data_base(void*) { return DATA_BASE; }
EHContext context(usize ip, usize func_start) { return EHContext{ip, func_start, &text_base, &data_base, nullptr}; }

// A table under construction.
struct Bytes {
  std::vector<u8> v;
  Bytes& byte(std::initializer_list<u8> bs) {
    v.insert(v.end(), bs);
    return *this;
  }
  Bytes& uleb(u64 x) {
    do {
      u8 b = x & 0x7F;
      x >>= 7;
      v.push_back(b | (x ? 0x80 : 0));
    } while (x);
    return *this;
  }
  Bytes& le(u64 x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
    return *this;
  }
  Bytes& append(const Bytes& o) {
    v.insert(v.end(), o.v.begin(), o.v.end());
    return *this;
  }
  usize addr(usize i = 0) const { return reinterpret_cast<usize>(v.data()) + i; }
};

// Call-site records with ULEB128 fields.
Bytes records(std::initializer_list<std::array<u64, 4>> rs) {
  Bytes b;
  for (const auto& r : rs) b.uleb(r[0]).uleb(r[1]).uleb(r[2]).uleb(r[3]);
  return b;
}

// A whole table: header (no landing-pad base, no types), then the records.
Bytes table(const Bytes& recs) {
  Bytes t;
  t.byte({pe::OMIT, pe::OMIT, pe::ULEB128}).uleb(recs.v.size()).append(recs);
  return t;
}

Result<EHAction, TableError> run(const Bytes& t, usize ip, usize func_start) {
  return find_eh_action(t.v.data(), context(ip, func_start), MemoryBounds::of(t.v.data(), t.v.size()));
}

void expect_action(const Result<EHAction, TableError>& r, EHAction want) {
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.unwrap_unchecked(), want);
}

constexpr usize FN = 0x1000;

// [0x10, 0x20) clean-up at 0x40; [0x20, 0x28) catch at 0x50; [0x30, 0x40) landing pad 0 with an
// action listed.
const Bytes BASIC = table(records({{0x10, 0x10, 0x40, 0}, {0x20, 0x08, 0x50, 1}, {0x30, 0x10, 0, 3}}));

TEST(EhTable, CallSiteLookup) {
  struct Case {
    usize ip;
    EHAction want;
  } cases[] = {
      {FN + 0x05, EHAction::none()},  // below the first record
      {FN + 0x10, EHAction::cleanup(FN + 0x40)},
      {FN + 0x1F, EHAction::cleanup(FN + 0x40)},
      // A return address exactly at a range's end belongs to the next range: the personality
      // steps return addresses back by one (to FN + 0x1F above) so the call is matched by its
      // own range.
      {FN + 0x20, EHAction::catch_at(FN + 0x50)},
      {FN + 0x2A, EHAction::none()},  // in the gap between records
      {FN + 0x35, EHAction::none()},  // landing pad 0, whatever the action
      {FN + 0x40, EHAction::none()},  // past the last record
      {FN + 0x900, EHAction::none()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ip = FN + 0x" << std::hex << (c.ip - FN));
    expect_action(run(BASIC, c.ip, FN), c.want);
  }
}

TEST(EhTable, NullTableHasNoAction) { expect_action(find_eh_action(nullptr, context(FN, FN)), EHAction::none()); }

TEST(EhTable, LandingPadBaseAndTypeTable) {
  const Bytes recs = records({{0x10, 0x10, 0x40, 0}});
  // A landing-pad base (udata4 0x8000) moves the pads, not the ranges; a type-table offset is
  // skipped.
  Bytes t;
  t.byte({pe::UDATA4}).le(0x8000, 4).byte({0x9B}).uleb(300).byte({pe::ULEB128}).uleb(recs.v.size()).append(recs);
  expect_action(run(t, FN + 0x18, FN), EHAction::cleanup(0x8040));
  expect_action(run(t, FN + 0x08, FN), EHAction::none());
}

TEST(EhTable, CallSitesInOtherEncodings) {
  // udata4 records, and records relative to the function start (funcrel|udata2).
  Bytes t4;
  Bytes r4;
  r4.le(0x10, 4).le(0x10, 4).le(0x40, 4).uleb(1);
  t4.byte({pe::OMIT, pe::OMIT, pe::UDATA4}).uleb(r4.v.size()).append(r4);
  expect_action(run(t4, FN + 0x12, FN), EHAction::catch_at(FN + 0x40));

  // funcrel makes the decoded start an address, which is then added to the start again:
  // exactly as the table's numbers say, with nothing special-cased.
  Bytes tf, rf;
  rf.le(0x10, 2).le(0x10, 2).le(0x40, 2).uleb(0);
  tf.byte({pe::OMIT, pe::OMIT, pe::FUNCREL | pe::UDATA2}).uleb(rf.v.size()).append(rf);
  expect_action(run(tf, FN + FN + 0x12, FN), EHAction::cleanup(FN + FN + 0x40));
}

TEST(EhTable, MalformedTablesFail) {
  const Bytes good = records({{0x10, 0x10, 0x40, 0}});
  struct Case {
    const char* what;
    Bytes t;
  } cases[] = {
      {"value format 5 in the call-site encoding", Bytes().byte({pe::OMIT, pe::OMIT, 0x05}).uleb(3).byte({1, 2, 3})},
      {"base 5 in the call-site encoding", Bytes().byte({pe::OMIT, pe::OMIT, 0x51}).uleb(4).byte({1, 1, 1, 0})},
      {"omit as the call-site encoding", Bytes().byte({pe::OMIT, pe::OMIT, pe::OMIT}).uleb(4).byte({1, 1, 1, 0})},
      {"value format 5 in the landing-pad base", Bytes().byte({0x05, 0, 0, 0, 0})},
      {"header cut short", Bytes().byte({pe::OMIT, pe::OMIT})},
      {"record cut short", Bytes().byte({pe::OMIT, pe::OMIT, pe::ULEB128}).uleb(4).byte({0x10, 0x10})},
      {"table length past the bytes", Bytes().byte({pe::OMIT, pe::OMIT, pe::ULEB128}).uleb(1000).append(good)},
      {"table length past the address space",
       Bytes().byte({pe::OMIT, pe::OMIT, pe::ULEB128}).uleb(~u64{0}).append(good)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(run(c.t, FN + 0x900, FN).is_err());
  }
}

// Every proper prefix of a table either fails or gives the whole table's answer for an address
// matched before the cut; for an address past the last record only the whole table answers.
TEST(EhTable, TruncatedTablesNeverReadPastTheirBytes) {
  for (usize n = 0; n < BASIC.v.size(); ++n) {
    Bytes cut;
    cut.v.reserve(BASIC.v.size());  // a real address even for no bytes (null means "no table")
    cut.v.assign(BASIC.v.begin(), BASIC.v.begin() + n);
    SCOPED_TRACE(testing::Message() << "first " << n << " bytes");
    EXPECT_TRUE(run(cut, FN + 0x900, FN).is_err());
    Result<EHAction, TableError> early = run(cut, FN + 0x10, FN);
    if (early.is_ok()) {
      EXPECT_EQ(early.unwrap_unchecked(), EHAction::cleanup(FN + 0x40));
    }
  }
}

// ---- encoded pointers -------------------------------------------------------------------

Result<usize, TableError> decode(const Bytes& b, u8 enc, usize func_start = FN, usize* consumed = nullptr) {
  EHReader r(b.v.data(), MemoryBounds::of(b.v.data(), b.v.size()));
  EHContext ctx = context(0, func_start);
  Result<usize, TableError> out = read_encoded_pointer(r, ctx, enc);
  if (consumed) *consumed = r.position() - b.addr();
  return out;
}

TEST(EhTable, ValueFormats) {
  struct Case {
    const char* what;
    u8 enc;
    Bytes b;
    usize want;
    usize len;
  } cases[] = {
      {"absptr", pe::ABSPTR, Bytes().le(0x1122334455667788, 8), 0x1122334455667788, 8},
      {"udata8", pe::UDATA8, Bytes().le(0x8877665544332211, 8), 0x8877665544332211, 8},
      {"uleb128", pe::ULEB128, Bytes().byte({0xE5, 0x8E, 0x26}), 624485, 3},
      {"uleb128 with groups past 64 bits", pe::ULEB128,
       Bytes().byte({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), ~usize{0}, 11},
      {"udata2", pe::UDATA2, Bytes().le(0xFFFE, 2), 0xFFFE, 2},
      {"udata4", pe::UDATA4, Bytes().le(0xFFFFFFFE, 4), 0xFFFFFFFE, 4},
      {"sleb128 negative", pe::SLEB128, Bytes().byte({0xC0, 0xBB, 0x78}), static_cast<usize>(-123456), 3},
      {"sleb128 sign from bit 6", pe::SLEB128, Bytes().byte({0x7F}), ~usize{0}, 1},
      {"sleb128 positive with bit 6 clear", pe::SLEB128, Bytes().byte({0x3F}), 0x3F, 1},
      {"sdata2", pe::SDATA2, Bytes().le(0xFFFE, 2), static_cast<usize>(-2), 2},
      {"sdata4", pe::SDATA4, Bytes().le(0x80000000, 4), static_cast<usize>(i64{INT32_MIN}), 4},
      {"sdata8", pe::SDATA8, Bytes().le(static_cast<u64>(-5), 8), static_cast<usize>(-5), 8},
      {"multi-byte values are unaligned little-endian", pe::UDATA4, Bytes().byte({0x01, 0x02, 0x03, 0x04}),
       0x04030201, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    usize used = 0;
    Result<usize, TableError> r = decode(c.b, c.enc, FN, &used);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.unwrap_unchecked(), c.want);
    EXPECT_EQ(used, c.len);
  }
}

TEST(EhTable, Bases) {
  const Bytes four = Bytes().le(0x10, 4);
  EXPECT_EQ(decode(four, pe::TEXTREL | pe::UDATA4).unwrap(), TEXT_BASE + 0x10);
  EXPECT_EQ(decode(four, pe::DATAREL | pe::UDATA4).unwrap(), DATA_BASE + 0x10);
  EXPECT_EQ(decode(four, pe::FUNCREL | pe::UDATA4).unwrap(), FN + 0x10);
  EXPECT_TRUE(decode(four, pe::FUNCREL | pe::UDATA4, /*func_start=*/0).is_err());
  // Wrapping arithmetic: a negative offset from a base.
  EXPECT_EQ(decode(Bytes().le(static_cast<u64>(-0x10), 4), pe::DATAREL | pe::SDATA4).unwrap(), DATA_BASE - 0x10);
}

TEST(EhTable, PcRelativeAndIndirect) {
  // 0x1B: the value is relative to where its 4 bytes begin (offset 4 here, after padding).
  Bytes b;
  b.le(0, 4).le(12, 4).le(0, 4).le(0, 4).le(0xAABBCCDD11223344, 8);
  EHReader r(b.v.data() + 4, MemoryBounds::of(b.v.data(), b.v.size()));
  EXPECT_EQ(read_encoded_pointer(r, context(0, FN), 0x1B).unwrap(), b.addr(4) + 12);
  EXPECT_EQ(r.position(), b.addr(8));
  // 0x9B: the same address, then the pointer stored there.
  EHReader ri(b.v.data() + 4, MemoryBounds::of(b.v.data(), b.v.size()));
  EXPECT_EQ(read_encoded_pointer(ri, context(0, FN), 0x9B).unwrap(), 0xAABBCCDD11223344);
  // An indirect pointer that leads outside the bounds fails instead of being loaded.
  Bytes far;
  far.le(0x1000, 4);
  EXPECT_TRUE(decode(far, 0x9B).is_err());
  EXPECT_TRUE(decode(Bytes().le(0x8, 4), 0x9B).is_err());  // inside, but the word runs past the end
}

TEST(EhTable, AlignedEncoding) {
  // The cursor moves up to the next multiple of 8 of its address, then reads 8 bytes.
  std::vector<u64> words(3, 0);  // 8-aligned storage
  words[1] = 0x0102030405060708;
  const u8* base = reinterpret_cast<const u8*>(words.data());
  for (usize start : {1, 5, 8}) {
    SCOPED_TRACE(start);
    EHReader r(base + start, MemoryBounds::of(base, 24));
    EXPECT_EQ(read_encoded_pointer(r, context(0, FN), pe::ALIGNED).unwrap(), 0x0102030405060708u);
    EXPECT_EQ(r.position(), reinterpret_cast<usize>(base) + 16);
  }
  EHReader late(base + 17, MemoryBounds::of(base, 24));
  EXPECT_TRUE(read_encoded_pointer(late, context(0, FN), pe::ALIGNED).is_err());
}

TEST(EhTable, BadEncodings) {
  const Bytes eight = Bytes().le(0, 8);
  for (u8 enc : {u8{0x05}, u8{0x06}, u8{0x07}, u8{0x08}, u8{0x0D}, u8{0x0E}, u8{0x0F},  // value formats
                 u8{0x53}, u8{0x63}, u8{0x73}, u8{0xD0},                               // bases 5 to 7
                 pe::OMIT}) {
    SCOPED_TRACE(testing::Message() << "encoding 0x" << std::hex << int(enc));
    EXPECT_TRUE(decode(eight, enc).is_err());
  }
}

}  // namespace
