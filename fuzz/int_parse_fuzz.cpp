// Parses random text in a random radix as every integer type and compares each result (value or
// error kind) with a plain reference parser that accumulates the magnitude in 128 bits and
// compares against the type's limit before every step.
//
// Input: byte 0 picks the radix (2 to 36), the rest is the text; bytes at or above 0x80 become
// "é", so the text stays UTF-8 and still holds multi-byte characters.
#include "vrel/core/num/int_parse.h"

#include <cstdlib>
#include <string>

namespace {

using namespace vrel;
using num::IntErrorKind;

struct Expected {
  bool ok;
  IntErrorKind kind;
  u128 magnitude;
  bool negative;
};

template <class T>
Expected reference(const std::string& s, u32 radix) {
  using Info = num::IntInfo<T>;
  if (s.empty()) return {false, IntErrorKind::Empty, 0, false};
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    if (s.size() == 1) return {false, IntErrorKind::InvalidDigit, 0, false};
    if (s[0] == '+') {
      i = 1;
    } else if (Info::SIGNED) {
      negative = true;
      i = 1;
    }
  }
  const u128 limit = negative ? static_cast<u128>(Info::MAX) + 1 : static_cast<u128>(Info::MAX);
  u128 mag = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    u32 d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    if (d >= radix) return {false, IntErrorKind::InvalidDigit, 0, false};
    if (mag > (limit - d) / radix)
      return {false, negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow, 0, false};
    mag = mag * radix + d;
  }
  return {true, IntErrorKind::Empty, mag, negative};
}

template <class T>
void check_result(const Result<T, num::ParseIntError>& got, const Expected& want) {
  using U = typename num::IntInfo<T>::Unsigned;
  if (got.is_ok() != want.ok) std::abort();
  if (!want.ok) {
    if (got.unwrap_err().kind() != want.kind) std::abort();
    return;
  }
  const U bits = static_cast<U>(want.negative ? U(0) - static_cast<U>(want.magnitude) : static_cast<U>(want.magnitude));
  if (static_cast<U>(got.unwrap()) != bits) std::abort();
}

template <class T>
void check(const std::string& s, u32 radix) {
  const Str text = Str::from_raw_parts(s.data(), s.size());
  const Expected want = reference<T>(s, radix);
  check_result<T>(num::from_str_radix<T>(text, radix), want);
  if (radix == 10) check_result<T>(text.parse<T>(), want);
}

template <class... T>
void check_all(const std::string& s, u32 radix) {
  (check<T>(s, radix), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const u32 radix = 2 + data[0] % 35;
  std::string s;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] < 0x80) s += static_cast<char>(data[i]);
    else s += "\xc3\xa9";
  }
  check_all<signed char, short, int, long, long long, __int128, unsigned char, unsigned short, unsigned int,
            unsigned long, unsigned long long, unsigned __int128>(s, radix);
  return 0;
}
