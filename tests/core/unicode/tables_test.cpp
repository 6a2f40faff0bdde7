// The property, case and printability tables against the Unicode Character Database 13.0.0:
// every code point, every lookup, compared with the plain ranges and mapping lists of the
// fixture (written by the same generator straight from the data, without the compression).
#include "tests/core/unicode/ucd13_fixture.h"
#include "tests/support/panic.h"
#include "vrel/core/char/classify.h"
#include "vrel/core/unicode/printable.h"
#include "vrel/core/unicode/unicode_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vrel;
namespace ud = vrel::unicode::unicode_data;
using vrel::unicode::printable::is_printable;

namespace {

// Expands the fixture's ranges and mapping lists into flat arrays indexed by code point, then runs
// the lookups over the whole code space and compares entry by entry. The sweeps stop after a few
// failures so that one bad table does not flood the log. Smaller tests repeat notable characters
// with literal answers, which do not depend on the fixture. Values at or above this limit cannot
// index the arrays, so they have a test of their own, and the last test feeds the printability
// walker small handmade tables.
constexpr uint32_t CODE_SPACE = 0x110000;

// Turns half-open ranges into one flag per code point: begin is included, end is not. No range may
// end above CODE_SPACE, since the writes are not bounds-checked.
template <size_t N>
std::vector<bool> set_of(const ucd13::Range (&ranges)[N]) {
  std::vector<bool> s(CODE_SPACE);
  for (const auto& r : ranges)
    for (uint32_t c = r.begin; c < r.end; ++c) s[c] = true;
  return s;
}

// One row of the sweep. A null lookup marks the printability row, whose expected set stays empty
// and must not be indexed.
struct Property {
  const char* name;
  bool (*lookup)(char32_t);
  std::vector<bool> expected;
};

// Pads to at least four digits, so 0x41 gives U+0041. The longest result, U+FFFFFFFF, takes 11
// bytes with its terminator and fits the buffer.
std::string hex(uint32_t c) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", c);
  return buf;
}

}  // namespace

TEST(UnicodeTables, EveryPropertyLookupMatchesTheDatabase) {
  // lookup is a plain function pointer, so the lambdas here must stay free of captures.
  std::vector<Property> props = {
      {"alphabetic", ud::alphabetic::lookup, set_of(ucd13::ALPHABETIC)},
      {"case_ignorable", ud::case_ignorable::lookup, set_of(ucd13::CASE_IGNORABLE)},
      {"cased", ud::cased::lookup, set_of(ucd13::CASED)},
      {"cc", [](char32_t c) { return ud::cc::lookup(c); }, set_of(ucd13::CC)},
      {"grapheme_extend", ud::grapheme_extend::lookup, set_of(ucd13::GRAPHEME_EXTEND)},
      {"lowercase", ud::lowercase::lookup, set_of(ucd13::LOWERCASE)},
      {"n", ud::n::lookup, set_of(ucd13::N)},
      {"uppercase", ud::uppercase::lookup, set_of(ucd13::UPPERCASE)},
      {"white_space", ud::white_space::lookup, set_of(ucd13::WHITE_SPACE)},
      // The classification functions (ASCII answered inline, the rest by the lookups).
      {"is_alphabetic", [](char32_t c) { return char_::is_alphabetic(c); }, set_of(ucd13::ALPHABETIC)},
      {"is_lowercase", [](char32_t c) { return char_::is_lowercase(c); }, set_of(ucd13::LOWERCASE)},
      {"is_uppercase", [](char32_t c) { return char_::is_uppercase(c); }, set_of(ucd13::UPPERCASE)},
      {"is_whitespace", [](char32_t c) { return char_::is_whitespace(c); }, set_of(ucd13::WHITE_SPACE)},
      {"is_numeric", [](char32_t c) { return char_::is_numeric(c); }, set_of(ucd13::N)},
      {"is_control", [](char32_t c) { return char_::is_control(c); }, set_of(ucd13::CC)},
      {"is_grapheme_extended", [](char32_t c) { return char_::is_grapheme_extended(c); },
       set_of(ucd13::GRAPHEME_EXTEND)},
  };
  // The fixture lists the characters that do not print, so this set is negated when compared.
  std::vector<bool> non_printable = set_of(ucd13::NON_PRINTABLE);
  props.push_back({"is_printable", nullptr, {}});
  for (auto& p : props) {
    // Counted afresh for each property, so a broken one cannot hide failures in those after it.
    int failures = 0;
    for (uint32_t c = 0; c < CODE_SPACE && failures < 5; ++c) {
      // The null test has to come before the indexing, because the printability row has no
      // expected flags.
      bool want = p.lookup ? bool(p.expected[c]) : !non_printable[c];
      bool got = p.lookup ? p.lookup(c) : is_printable(c);
      if (got != want) {
        ADD_FAILURE() << p.name << " of " << hex(c) << " is " << got;
        ++failures;
      }
    }
  }
}

TEST(UnicodeTables, EveryCaseMappingMatchesTheDatabase) {
  // The full mapping: the unconditional special casing where there is one, else the simple
  // mapping, else the character itself.
  auto expected = [](const auto& simple, const auto& special) {
    // Later passes overwrite earlier ones, so their order sets the priority: identity first, then
    // simple mappings, then special ones. Unused slots are zero; an entry with len 2 fills two
    // slots and leaves the third at 0.
    std::vector<unicode::CaseMapping> m(CODE_SPACE);
    for (uint32_t c = 0; c < CODE_SPACE; ++c) m[c] = {{c, 0, 0}};
    for (const auto& s : simple) m[s.key] = {{s.value, 0, 0}};
    for (const auto& s : special) m[s.key] = {{s.chars[0], s.len > 1 ? s.chars[1] : 0, s.len > 2 ? s.chars[2] : 0}};
    return m;
  };
  auto lower = expected(ucd13::SIMPLE_LOWER, ucd13::SPECIAL_LOWER);
  auto upper = expected(ucd13::SIMPLE_UPPER, ucd13::SPECIAL_UPPER);
  // Both directions share this count, and it is tested once per code point, so up to six failures
  // can be reported.
  int failures = 0;
  for (uint32_t c = 0; c < CODE_SPACE && failures < 5; ++c) {
    if (!(ud::conversions::to_lower(c) == lower[c])) {
      ADD_FAILURE() << "to_lower of " << hex(c);
      ++failures;
    }
    if (!(ud::conversions::to_upper(c) == upper[c])) {
      ADD_FAILURE() << "to_upper of " << hex(c);
      ++failures;
    }
  }
}

// The cases worth seeing by name (the sweep above covers them, but through the fixture).
TEST(UnicodeTables, NamedProperties) {
  struct Case {
    bool (*lookup)(char32_t);
    char32_t c;
    bool in;
  };
  // Several rows pair a character with a near miss: the combining accent U+0301 extends a grapheme
  // but the precomposed U+00E9 does not, and U+00DF is lowercase but not uppercase.
  const Case cases[] = {
      {ud::alphabetic::lookup, U'A', true},          {ud::alphabetic::lookup, U'a', true},
      {ud::alphabetic::lookup, U'\u08BE', true},     {ud::alphabetic::lookup, U'\u0870', false},
      {ud::alphabetic::lookup, U'1', false},         {ud::n::lookup, U'0', true},
      {ud::n::lookup, U'\U0001FBF0', true},          {ud::n::lookup, U'\u00BD', true},
      {ud::case_ignorable::lookup, U'.', true},      {ud::case_ignorable::lookup, U'\'', true},
      {ud::case_ignorable::lookup, U'a', false},     {ud::cased::lookup, U'\u03A3', true},
      {ud::cased::lookup, U'\u0391', true},          {ud::cased::lookup, U'\u2019', false},
      {ud::lowercase::lookup, U'\u00DF', true},      {ud::lowercase::lookup, U'\U0001E943', true},
      {ud::uppercase::lookup, U'\U0001E921', true},  {ud::uppercase::lookup, U'\u00DF', false},
      {ud::grapheme_extend::lookup, U'\u0301', true}, {ud::grapheme_extend::lookup, U'\u00E9', false},
  };
  for (const auto& k : cases) EXPECT_EQ(k.lookup(k.c), k.in) << hex(k.c);

  // Collecting the hits and comparing whole lists catches extra characters as well as absent ones.
  // The scan includes U+3000, the last entry expected.
  std::vector<uint32_t> ws;
  for (uint32_t c = 0; c <= 0x3000; ++c)
    if (ud::white_space::lookup(c)) ws.push_back(c);
  EXPECT_EQ(ws, (std::vector<uint32_t>{0x9, 0xA, 0xB, 0xC, 0xD, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
                                       0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000}));

  // The first two lie at the end of the control block 0x00-0x1F and the start of 0x80-0x9F; the
  // next two are the first characters after each block.
  EXPECT_TRUE(ud::cc::lookup(U'\x1F'));
  EXPECT_TRUE(ud::cc::lookup(U'\u0080'));
  EXPECT_FALSE(ud::cc::lookup(U' '));
  EXPECT_FALSE(ud::cc::lookup(U'\u00A0'));
}

TEST(UnicodeTables, NamedMappings) {
  using M = unicode::CaseMapping;
  // One character may map to several: here an i followed by a combining dot above.
  EXPECT_EQ(ud::conversions::to_lower(U'\u0130'), (M{{U'i', U'\u0307', 0}}));
  EXPECT_EQ(ud::conversions::to_upper(U'ß'), (M{{U'S', U'S', 0}}));
  // This ligature fills all three slots, so the mapping has no zero at its end.
  EXPECT_EQ(ud::conversions::to_upper(U'\uFB03'), (M{{U'F', U'F', U'I'}}));
  EXPECT_EQ(ud::conversions::to_lower(U'5'), (M{{U'5', 0, 0}}));
  EXPECT_EQ(ud::conversions::to_upper(U'\u01C5'), (M{{U'\u01C4', 0, 0}}));  // titlecase Dž
  EXPECT_EQ(ud::conversions::to_lower(U'\u03A3'), (M{{U'\u03C3', 0, 0}}));  // no context: σ
  EXPECT_EQ(ud::conversions::to_upper(U'\U0001E922'), (M{{U'\U0001E900', 0, 0}}));
}

TEST(UnicodeTables, NamedPrintability) {
  // U+2A6DD is the last printable character of its run; U+2A6DE, in the list below, is the first
  // that is not.
  for (char32_t c : {U' ', U'A', U'\u0300', U'\U0001F600', U'\U000E0100', U'~', U'\u00A1', U'\U0002A6DD'})
    EXPECT_TRUE(is_printable(c)) << hex(c);
  // Of the spaces, only U+0020 counts as printable: U+00A0, U+2028 and U+3000 do not. The list
  // also has private-use, unassigned and zero-width characters.
  for (char32_t c : {U'\x7F', U'\u0085', U'\u00A0', U'\u00AD', U'\u200B', U'\u2028', U'\uE000', U'\uFEFF',
                     U'\u3000', U'\u0378', U'\U0010FFFF', U'\x1F', U'\U0002A6DE', U'\U000E01F0'})
    EXPECT_FALSE(is_printable(c)) << hex(c);
}

// Values a `char32_t` can hold that are not scalars: no property, mapped to themselves, never
// printed as themselves, and never an out-of-range table read.
TEST(UnicodeTables, NonScalarsHaveNoProperties) {
  // 0x110000 is the first value past the code space. 0x200000 needs a 22nd bit, so a lookup that
  // kept only the low 21 bits would mistake it for U+0000.
  for (uint32_t v : {0x110000u, 0x1FFFFFu, 0x200000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    char32_t c = static_cast<char32_t>(v);
    EXPECT_FALSE(ud::alphabetic::lookup(c) || ud::white_space::lookup(c) || ud::n::lookup(c) ||
                 ud::case_ignorable::lookup(c) || ud::cased::lookup(c) || ud::grapheme_extend::lookup(c) ||
                 ud::lowercase::lookup(c) || ud::uppercase::lookup(c) || ud::cc::lookup(c))
        << hex(v);
    EXPECT_FALSE(is_printable(c)) << hex(v);
    EXPECT_EQ(ud::conversions::to_lower(c), (unicode::CaseMapping{{c, 0, 0}}));
    EXPECT_EQ(ud::conversions::to_upper(c), (unicode::CaseMapping{{c, 0, 0}}));
  }
}

// The walker with tables of its own: singletons beat runs, runs alternate from printable, and
// a table that runs out in the middle of a two-byte length is a bounds panic, not a read past
// its end.
TEST(PrintableCheck, WalksGivenTables) {
  using unicode::printable::check;
  using unicode::printable::Singleton;
  // Each entry pairs a high byte with how many consecutive entries of lowers belong to it: 0x00
  // owns 0x05 and 0x41, and 0x12 owns 0x34.
  const Singleton uppers[] = {{0x00, 2}, {0x12, 1}};
  const u8 lowers[] = {0x05, 0x41, 0x34};
  // A byte with the high bit set starts a two-byte length: 0x81 0x00 is (0x01 << 8) | 0x00 = 256.
  // The runs therefore cover 0x00-0x0F, 0x10-0x11 and 0x12-0x111, and 0x112 starts the unprintable
  // rest.
  const u8 normal[] = {0x10, 0x02, 0x81, 0x00};  // printable 16, not 2, printable 256, not the rest
  auto at = [&](u16 x) { return check(x, uppers, lowers, normal); };
  EXPECT_TRUE(at(0x00));
  // 0x05 lies in the first printable run and 0x41 in the second, so only the singletons can make
  // these two false.
  EXPECT_FALSE(at(0x05));
  EXPECT_FALSE(at(0x41));
  EXPECT_FALSE(at(0x10));
  EXPECT_FALSE(at(0x11));
  EXPECT_TRUE(at(0x12));
  EXPECT_TRUE(at(0x111));
  EXPECT_FALSE(at(0x112));
  EXPECT_FALSE(at(0x1234));
  EXPECT_FALSE(at(0xFFFF));

  // 0x85 announces a second length byte, which would be at index 1 of a one-byte table.
  const u8 cut[] = {0x85};
  VREL_EXPECT_PANIC(check(0x100, {}, {}, cut), "index out of bounds: the len is 1 but the index is 1");
  // The entry claims four lowers but the table has three. None of them is 0x00, so the search goes
  // on to index 3.
  const Singleton too_many[] = {{0x00, 4}};
  VREL_EXPECT_PANIC(check(0x00, too_many, lowers, normal), "index out of bounds: the len is 3 but the index is 3");
}
