// Drives Formatter::pad and Formatter::pad_integral with random options and text, and checks
// the number of characters written against what the options ask for.
#include "vrel/core/str/internal/utf8.h"
#include "vrel/vrel.h"

#include <cstdlib>
#include <string>

namespace {

struct Sink final : vrel::fmt::Write {
  std::string out;
  vrel::fmt::Result write_str(vrel::Str s) override {
    out.append(s.data(), s.len());
    return vrel::Ok();
  }
};

size_t chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Turns fuzz bytes into valid UTF-8: each byte pair picks a scalar from a few ranges.
std::string text_from(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i + 1 < n; i += 2) {
    char32_t c;
    switch (p[i] & 3) {
      case 0: c = 0x20 + p[i + 1] % 95; break;
      case 1: c = 0xA0 + p[i + 1]; break;
      case 2: c = 0x4E00 + p[i + 1] * 7; break;
      default: c = 0x1F600 + p[i + 1] % 64; break;
    }
    vrel::u8 buf[4];
    size_t len = vrel::str::encode_utf8_raw(c, buf);
    s.append(reinterpret_cast<char*>(buf), len);
  }
  return s;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Sink sink;
  vrel::fmt::Formatter f(sink);
  const uint32_t flags = data[0] & 0x3F;
  const char32_t fills[] = {U' ', U'*', U'0', U'é', U'😀'};
  f.set_flags(flags);
  f.set_fill(fills[data[1] % 5]);
  f.set_align_byte(data[2] % 4);
  vrel::Option<vrel::usize> width, precision;
  if (data[3] & 1) width = data[4] % 64;
  if (data[3] & 2) precision = data[5] % 64;
  f.set_width(width);
  f.set_precision(precision);
  const bool integral = data[3] & 4;
  const bool nonneg = data[3] & 8;
  std::string text = text_from(data + 8, size - 8);
  vrel::Str s = vrel::Str::from_raw_parts(text.data(), text.size());

  size_t content;
  if (integral) {
    // Digits are ASCII; the prefix is text too.
    std::string digits;
    for (size_t i = 0; i < data[6] % 40; ++i) digits += char('0' + i % 10);
    vrel::Str prefix = s.slice_unchecked(0, vrel::str_internal::char_offset(s, data[7] % 3));
    check(f.pad_integral(nonneg, prefix, vrel::Str::from_raw_parts(digits.data(), digits.size())).is_ok());
    bool sign = !nonneg || (flags & 1);
    content = digits.size() + sign + ((flags & 4) ? vrel::str_internal::char_count(prefix) : 0);
  } else {
    check(f.pad(s).is_ok());
    content = chars(text);
    if (precision && *precision < content) content = *precision;
  }
  size_t want = width && *width > content ? *width : content;
  check(chars(sink.out) == want);
  // The formatter's own fill and alignment come back unchanged.
  check(f.fill() == fills[data[1] % 5] && f.align_byte() == data[2] % 4);
  return 0;
}
