/*
 * Answers character property and case questions from constant tables. The assertions tie the
 * tables' version and sizes to what the code expects, so a mismatch stops the build. Macros then
 * define one lookup per property, handing that property's arrays to the skip-list or bitset
 * reader, while case mappings use a binary search over rows of keys. Nothing is written at run
 * time, so calls need no order.
 */
#include "vrel/core/unicode/unicode_data.h"

#include "vrel/core/unicode/internal/conversion_tables.h"
#include "vrel/core/unicode/internal/property_tables.h"
#include "vrel/core/unicode/internal/search.h"

namespace vrel::unicode::unicode_data {

using unicode_internal::bitset_search;
using unicode_internal::skip_search;

static_assert(DATA_VERSION[0] == UNICODE_VERSION.major && DATA_VERSION[1] == UNICODE_VERSION.minor &&
              DATA_VERSION[2] == UNICODE_VERSION.micro);

// The table sizes this encoding gives for Unicode 13.0.0; a change means the data or the
// generator changed.
#define VREL_SKIP_LIST_SIZES(name, runs, offsets)             \
  static_assert(sizeof(name::SHORT_OFFSET_RUNS) / 4 == runs); \
  static_assert(sizeof(name::OFFSETS) == offsets);
VREL_SKIP_LIST_SIZES(alphabetic, 52, 1391)
VREL_SKIP_LIST_SIZES(case_ignorable, 32, 821)
VREL_SKIP_LIST_SIZES(cased, 19, 283)
VREL_SKIP_LIST_SIZES(grapheme_extend, 31, 689)
VREL_SKIP_LIST_SIZES(n, 38, 267)
VREL_SKIP_LIST_SIZES(white_space, 4, 21)
#undef VREL_SKIP_LIST_SIZES

#define VREL_BITSET_SIZES(name, chunks, index_chunks, canonical, mapping)   \
  static_assert(sizeof(name::BITSET_CHUNKS_MAP) == chunks);                 \
  static_assert(sizeof(name::BITSET_INDEX_CHUNKS) / 16 == index_chunks);    \
  static_assert(sizeof(name::BITSET_CANONICAL) / 8 == canonical);           \
  static_assert(sizeof(name::BITSET_MAPPING) / 2 == mapping);
VREL_BITSET_SIZES(lowercase, 123, 18, 52, 20)
VREL_BITSET_SIZES(uppercase, 125, 17, 41, 26)
#undef VREL_BITSET_SIZES

static_assert(sizeof(conversions::LOWERCASE_TABLE) / sizeof(conversions::CaseRow) == 1393);
static_assert(sizeof(conversions::UPPERCASE_TABLE) / sizeof(conversions::CaseRow) == 1485);

// The arrays go by reference, so their lengths become template arguments and no separate size can
// drift from the data.
#define VREL_SKIP_LOOKUP(name)                                                   \
  bool name::lookup(char32_t c) noexcept {                                      \
    return skip_search(static_cast<u32>(c), name::SHORT_OFFSET_RUNS, name::OFFSETS); \
  }
VREL_SKIP_LOOKUP(alphabetic)
VREL_SKIP_LOOKUP(case_ignorable)
VREL_SKIP_LOOKUP(cased)
VREL_SKIP_LOOKUP(grapheme_extend)
VREL_SKIP_LOOKUP(n)
VREL_SKIP_LOOKUP(white_space)
#undef VREL_SKIP_LOOKUP

#define VREL_BITSET_LOOKUP(name)                                                                  \
  bool name::lookup(char32_t c) noexcept {                                                       \
    return bitset_search(static_cast<u32>(c), name::BITSET_CHUNKS_MAP, name::BITSET_INDEX_CHUNKS, \
                         name::BITSET_CANONICAL, name::BITSET_MAPPING);                           \
  }
VREL_BITSET_LOOKUP(lowercase)
VREL_BITSET_LOOKUP(uppercase)
#undef VREL_BITSET_LOOKUP

namespace conversions {
namespace {

// Needs rows in ascending key order. With keys 10, 20, 30, 40, 50 and c = 40, base moves to 30,
// then to 40, then stays, and the final test finds a hit.
template <usize N>
CaseMapping search(const CaseRow (&table)[N], char32_t c) noexcept {
  // Branch-free lower bound (the key comparisons are unpredictable), then one test for a hit.
  u32 key = static_cast<u32>(c);
  const CaseRow* base = table;
  usize size = N;
  while (size > 1) {
    usize half = size / 2;
    // The row at half - 1 is the last of the lower part; if even that is below the key, the whole
    // part is skipped. A key above every row ends on the last row, so base can still be read after
    // the loop.
    base = base[half - 1].key < key ? base + half : base;
    // Subtracting half keeps the odd row: 5 becomes 3, not 2.
    size -= half;
  }
  if (base->key == key) {
    const u32* m = base->chars;
    return {{static_cast<char32_t>(m[0]), static_cast<char32_t>(m[1]), static_cast<char32_t>(m[2])}};
  }
  return {{c, U'\0', U'\0'}};
}

}  // namespace

CaseMapping to_lower(char32_t c) noexcept {
  // ASCII never reaches the table: 'A' (65) becomes 'a' (97), and digits come back unchanged.
  if (c < 0x80) return {{(c >= U'A' && c <= U'Z') ? static_cast<char32_t>(c + 32) : c, U'\0', U'\0'}};
  return search(LOWERCASE_TABLE, c);
}

CaseMapping to_upper(char32_t c) noexcept {
  if (c < 0x80) return {{(c >= U'a' && c <= U'z') ? static_cast<char32_t>(c - 32) : c, U'\0', U'\0'}};
  return search(UPPERCASE_TABLE, c);
}

}  // namespace conversions
}  // namespace vrel::unicode::unicode_data
