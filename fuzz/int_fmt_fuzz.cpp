// Renders a run of integers of random widths into one fixed buffer, in the decimal forms that a
// fixed buffer takes in place, and checks every step against std::to_chars: the text, success
// exactly when the rendering fits, and an unchanged buffer after a failure. Each value is also
// rendered through a sink known only as a `fmt::Write`, which must give the same text.
//
// Input: byte 0 is the number of filler bytes written first (mod 48); then per value one
// selector byte (bits 0-2 the type, bit 3 `{:?}` instead of `{}`, bit 4 a literal piece around
// the value) and eight value bytes.
#include "vrel/core/fmt/fixed_buf.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vrel;

struct Sink final : fmt::Write {
  std::string out;
  fmt::Result write_str(Str s) override {
    out.append(s.data(), s.len());
    return Ok();
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr usize CAP = 48;

template <class T>
void step(fmt::FixedBuf<CAP>& buf, std::string& model, T v, bool debug, bool piece) {
  char ref[32];
  const std::to_chars_result r = std::to_chars(ref, ref + sizeof ref, v);
  const std::string digits(ref, r.ptr);
  const std::string want = piece ? "<" + digits : digits;

  fmt::Result res = debug ? (piece ? fmt::write<"<{:?}">(buf, v) : fmt::write<"{:?}">(buf, v))
                          : (piece ? fmt::write<"<{}">(buf, v) : fmt::write<"{}">(buf, v));
  if (model.size() + want.size() <= CAP) {
    check(res.is_ok());
    model += want;
  } else {
    check(res.is_err());
    // A failed piece or value takes nothing back that was written before it.
    if (piece && model.size() + 1 <= CAP) model += "<";
  }
  check(buf.len() == model.size() && std::memcmp(buf.as_str().data(), model.data(), model.size()) == 0);

  Sink sink;
  fmt::Write& any = sink;
  check(fmt::write<"{}">(any, v).is_ok() && sink.out == digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fmt::FixedBuf<CAP> buf;
  std::string model(data[0] % CAP, 'x');
  check(buf.write_str(Str::from_raw_parts(model.data(), model.size())).is_ok());
  for (size_t i = 1; i + 9 <= size; i += 9) {
    const u8 sel = data[i];
    u64 bits;
    std::memcpy(&bits, data + i + 1, 8);
    const bool debug = (sel & 8) != 0, piece = (sel & 16) != 0;
    switch (sel & 7) {
      case 0: step(buf, model, bits, debug, piece); break;
      case 1: step(buf, model, static_cast<i64>(bits), debug, piece); break;
      case 2: step(buf, model, static_cast<u32>(bits), debug, piece); break;
      case 3: step(buf, model, static_cast<i32>(bits), debug, piece); break;
      case 4: step(buf, model, static_cast<u16>(bits), debug, piece); break;
      case 5: step(buf, model, static_cast<i16>(bits), debug, piece); break;
      case 6: step(buf, model, static_cast<u8>(bits), debug, piece); break;
      default: step(buf, model, static_cast<signed char>(bits), debug, piece); break;
    }
  }
  return 0;
}
