// The float parser on arbitrary text: it must accept exactly the decimal grammar (plus the
// words inf, infinity and nan in any case, after an optional sign), and every accepted text
// must give the C library's correctly rounded value, for both widths.
#include "vrel/core/num/dec2flt/dec2flt.h"
#include "vrel/core/num/dec2flt/parse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool word(const std::string& s, const char* w) {
  if (s.size() != std::strlen(w)) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if ((s[i] | 0x20) != w[i]) return false;
  return true;
}

template <class T>
bool same(T a, T b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrel::num::dec2flt;
  std::string s(reinterpret_cast<const char*>(data), size);
  vrel::Str text = vrel::Str::from_raw_parts(s.data(), s.size());
  auto r64 = text.parse<double>();
  auto r32 = text.parse<float>();
  if (s.empty()) {
    check(r64.is_err() && r64.unwrap_err_unchecked().kind() == vrel::num::FloatErrorKind::Empty);
    check(r32.is_err() && r32.unwrap_err_unchecked().kind() == vrel::num::FloatErrorKind::Empty);
    return 0;
  }
  // What the grammar says.
  SignedText st = extract_sign(vrel::Slice<uint8_t>(data, size));
  std::string rest(reinterpret_cast<const char*>(st.rest.data()), st.rest.len());
  const bool grammar = parse::parse_decimal(st.rest).kind != parse::ParseResult::Kind::Invalid;
  const bool words = word(rest, "inf") || word(rest, "infinity") || word(rest, "nan");
  check(r64.is_ok() == (grammar || words));
  check(r32.is_ok() == (grammar || words));
  if (r64.is_err()) {
    check(r64.unwrap_err_unchecked().kind() == vrel::num::FloatErrorKind::Invalid);
    return 0;
  }
  // Accepted texts contain no NUL, so the C library sees the same text.
  check(same(r64.unwrap_unchecked(), std::strtod(s.c_str(), nullptr)));
  check(same(r32.unwrap_unchecked(), std::strtof(s.c_str(), nullptr)));
  return 0;
}
