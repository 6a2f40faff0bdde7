// Float rendering from arbitrary bits and options. The shortest forms must read back as the
// same value and carry the C++ library's shortest digits (or the other of two equally close
// candidates); the exact forms must equal the C library's printf byte for byte; padding must
// reach the width.
#include "vrel/core/fmt/float.h"
#include "vrel/core/fmt/formatter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Sink final : vrel::fmt::Write {
  std::string out;
  vrel::fmt::Result write_str(vrel::Str s) override {
    out.append(s.data(), s.len());
    return vrel::Ok();
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

template <template <class> class Trait, class T>
std::string render(T v, uint32_t flags, vrel::Option<vrel::usize> width, vrel::Option<vrel::usize> precision) {
  Sink sink;
  vrel::fmt::Formatter f(sink);
  f.set_flags(flags);
  f.set_width(width);
  f.set_precision(precision);
  check(Trait<T>::fmt(v, f).is_ok());
  return sink.out;
}

// d.ddd e x as digits and exponent.
void split(const std::string& s, std::string& digits, int& exp) {
  size_t e = s.find_first_of("eE");
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits += s[i];
  exp = std::atoi(s.c_str() + e + 1);
}

std::string printf_exp(double v, int p) {
  char buf[2048];
  int n = std::snprintf(buf, sizeof buf, "%.*e", p, v);
  std::string s(buf, n);
  size_t e = s.find('e');
  return s.substr(0, e) + "e" + std::to_string(std::atoi(s.c_str() + e + 1));
}

template <class T>
void one(T v, const uint8_t* opt) {
  const uint32_t flags = opt[0] & 0x0F;
  const vrel::usize width = opt[1] % 40;
  const int prec = opt[2] % 64;
  // Padding never shortens and always reaches the width (everything here is ASCII).
  std::string padded = render<vrel::fmt::Display>(v, flags, width, vrel::None);
  std::string plain = render<vrel::fmt::Display>(v, 0, vrel::None, vrel::None);
  check(padded.size() >= width && padded.size() >= plain.size());
  if (!std::isfinite(v)) return;

  // Shortest: reads back, and the digits are the shortest ones.
  std::string e = render<vrel::fmt::LowerExp>(v, 0, vrel::None, vrel::None);
  if constexpr (sizeof(T) == 8) {
    check(std::strtod(plain.c_str(), nullptr) == v);
    check(std::strtod(e.c_str(), nullptr) == v);
  } else {
    check(std::strtof(plain.c_str(), nullptr) == v);
    check(std::strtof(e.c_str(), nullptr) == v);
  }
  if (v != 0) {
    char ref[64];
    auto r = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::scientific);
    std::string d1, d2;
    int e1, e2;
    split(e, d1, e1);
    split(std::string(ref, r.ptr), d2, e2);
    check(d1.size() == d2.size() && e1 == e2);
  }

  // Exact: byte for byte with printf (which does not know about signless zero).
  if (v == 0) return;
  char buf[2048];
  int n = std::snprintf(buf, sizeof buf, "%.*f", prec, static_cast<double>(v));
  std::string want(buf, n);
  // A tie with no digit before it rounds up (printf keeps the even zero): only +-0.5 at
  // precision 0 is such a tie.
  if (prec == 0 && std::fabs(v) == T(0.5)) want = v < 0 ? "-1" : "1";
  check(render<vrel::fmt::Display>(v, 0, vrel::None, vrel::usize(prec)) == want);
  check(render<vrel::fmt::LowerExp>(v, 0, vrel::None, vrel::usize(prec)) == printf_exp(static_cast<double>(v), prec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  uint64_t bits;
  std::memcpy(&bits, data, 8);
  if (data[8] & 1) {
    float f;
    uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(&f, &b, 4);
    one(f, data + 8);
  } else {
    double d;
    std::memcpy(&d, &bits, 8);
    one(d, data + 8);
  }
  return 0;
}
