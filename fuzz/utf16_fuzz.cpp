// UTF-16 to `String`: the input's bytes, read in pairs as little-endian units, are decoded
// strictly and lossily and checked against a plain decoder written here from the pairing rule;
// a strict success must encode back to exactly the input units.
#include "vrel/core/str/ops.h"
#include "vrel/vrel.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void append_utf8(std::string& out, char32_t c) {
  vrel::u8 buf[4];
  const vrel::usize n = vrel::str::encode_utf8(c, vrel::SliceMut<vrel::u8>(buf, 4)).len();
  out.append(reinterpret_cast<const char*>(buf), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrel;
  std::vector<u16> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<u16>(data[2 * i] | (data[2 * i + 1] << 8));

  std::string want;
  bool valid = true;
  for (size_t i = 0; i < units.size(); ++i) {
    const u32 u = units[i];
    if (u < 0xD800 || u > 0xDFFF) {
      append_utf8(want, static_cast<char32_t>(u));
    } else if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(want, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u)));
      ++i;
    } else {
      valid = false;
      append_utf8(want, U'\uFFFD');
    }
  }

  const Slice<u16> in(units.data(), units.size());
  String lossy = String::from_utf16_lossy(in);
  check(std::string(lossy.data(), lossy.len()) == want);
  check(lossy.capacity() >= units.size());

  Result<String, FromUtf16Error> strict = String::from_utf16(in);
  check(strict.is_ok() == valid);
  if (valid) {
    const String& s = strict.unwrap();
    check(s == lossy);
    std::vector<u16> back;
    for (u16 x : s.as_str().encode_utf16()) back.push_back(x);
    check(back == units);
  }
  return 0;
}
