// The case mappings of one character as iterators: `ToLowercase` and `ToUppercase` yield the
// one to three characters a character maps to.
//
//   auto up = vrel::char_::to_uppercase(U'ß');   // yields 'S', 'S'
//   vrel::fmt::write<"{}">(sink, up);             // "SS"; `up` still holds both
//
// `Display` writes the characters not yet taken, one `write_char` each, without consuming
// them. `Debug` shows the state: ToUppercase(Two('S', 'S')). Both iterators are small values
// (16 bytes) that own what they yield. (The mappings ignore context; the final-sigma rule of
// whole-text lowercasing is `char_internal::is_final_sigma`.)
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/core/unicode/size_hint.h"
#include "vrel/core/unicode/unicode_data.h"

namespace vrel::char_ {

using unicode::SizeHint;

// What is left of one mapping. The characters still to yield are chars_[start_, 3) (from the
// front) up to end_ (from the back); the state is named by their count:
//   Three(a, b, c) = 3 left, Two(b, c) = 2, One(c) = 1, Zero = 0.
class CaseMappingIter {
 public:
  enum class State : u8 { Zero = 0, One = 1, Two = 2, Three = 3 };

  // Three when the third character is not U+0000, else Two when the second is not, else One.
  explicit constexpr CaseMappingIter(unicode::CaseMapping m) noexcept
      : chars_{m.chars[0], m.chars[1], m.chars[2]}, start_(0), end_(3) {
    if (m.chars[2] == U'\0') {
      chars_[2] = m.chars[1] != U'\0' ? m.chars[1] : m.chars[0];
      chars_[1] = m.chars[1] != U'\0' ? m.chars[0] : U'\0';
      chars_[0] = U'\0';
      start_ = m.chars[1] != U'\0' ? 1 : 2;
    }
  }

  constexpr Option<char32_t> next() noexcept {
    if (start_ == end_) return None;
    return chars_[start_++];
  }
  constexpr Option<char32_t> next_back() noexcept {
    if (start_ == end_) return None;
    return chars_[--end_];
  }
  constexpr usize len() const noexcept { return static_cast<usize>(end_ - start_); }
  constexpr SizeHint size_hint() const noexcept { return SizeHint::exact(len()); }
  constexpr State state() const noexcept { return static_cast<State>(len()); }
  // The characters not yet taken, in order.
  constexpr const char32_t* remaining() const noexcept { return chars_ + start_; }

  constexpr unicode::IterCursor<CaseMappingIter, char32_t> begin() noexcept {
    return unicode::IterCursor<CaseMappingIter, char32_t>(this);
  }
  constexpr unicode::IterEnd end() const noexcept { return {}; }

 private:
  char32_t chars_[3];
  u8 start_;
  u8 end_;
};

#define VREL_CASE_ITER(Name)                                                                  \
  class Name {                                                                                \
   public:                                                                                    \
    explicit constexpr Name(CaseMappingIter it) noexcept : it_(it) {}                         \
    constexpr Option<char32_t> next() noexcept { return it_.next(); }                         \
    constexpr Option<char32_t> next_back() noexcept { return it_.next_back(); }               \
    constexpr usize len() const noexcept { return it_.len(); }                                \
    constexpr SizeHint size_hint() const noexcept { return it_.size_hint(); }                 \
    constexpr const CaseMappingIter& inner() const noexcept { return it_; }                   \
    constexpr unicode::IterCursor<Name, char32_t> begin() noexcept {                          \
      return unicode::IterCursor<Name, char32_t>(this);                                       \
    }                                                                                         \
    constexpr unicode::IterEnd end() const noexcept { return {}; }                            \
                                                                                              \
   private:                                                                                   \
    CaseMappingIter it_;                                                                      \
  };
VREL_CASE_ITER(ToLowercase)
VREL_CASE_ITER(ToUppercase)
#undef VREL_CASE_ITER

static_assert(sizeof(ToLowercase) == 16);

inline ToLowercase to_lowercase(char32_t c) noexcept {
  return ToLowercase(CaseMappingIter(unicode::unicode_data::conversions::to_lower(c)));
}
inline ToUppercase to_uppercase(char32_t c) noexcept {
  return ToUppercase(CaseMappingIter(unicode::unicode_data::conversions::to_upper(c)));
}

namespace char_internal {
// Whether the capital sigma (U+03A3, two bytes) at byte `i` of `s` takes its final form when
// the text is lowercased: some cased letter comes before it and none after it, looking past
// case-ignorable characters both ways.
VREL_API bool is_final_sigma(Str s, usize i) noexcept;
}  // namespace char_internal

}  // namespace vrel::char_

namespace vrel::fmt {
template <>
struct Debug<char_::CaseMappingIter> {
  VREL_API static Result fmt(const char_::CaseMappingIter& it, Formatter& f);
};
template <>
struct Display<char_::ToLowercase> {
  VREL_API static Result fmt(const char_::ToLowercase& it, Formatter& f);
};
template <>
struct Debug<char_::ToLowercase> {
  VREL_API static Result fmt(const char_::ToLowercase& it, Formatter& f);
};
template <>
struct Display<char_::ToUppercase> {
  VREL_API static Result fmt(const char_::ToUppercase& it, Formatter& f);
};
template <>
struct Debug<char_::ToUppercase> {
  VREL_API static Result fmt(const char_::ToUppercase& it, Formatter& f);
};
}  // namespace vrel::fmt
