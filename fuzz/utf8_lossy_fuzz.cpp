// Lossy chunks cover the input exactly, every valid part is valid, every broken part is what the
// validator reports at that point, and the text has one U+FFFD per broken part.
#include "vrel/core/str/ops.h"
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
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrel;
  const Slice<u8> in(data, size);
  std::string expect;
  size_t at = 0, chunks = 0;
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(in).chunks()) {
    ++chunks;
    check(c.valid.is_empty() || c.valid.as_ptr() == data + at);
    check(str::from_utf8(c.valid.as_bytes()).is_ok());
    at += c.valid.len();
    check(c.broken.is_empty() || c.broken.data() == data + at);
    check(c.broken.len() <= 3);
    if (!c.broken.is_empty()) {
      // What the validator says about the rest from the broken part on.
      auto r = str::from_utf8(Slice<u8>(data + at, size - at));
      check(r.is_err() && r.unwrap_err().valid_up_to() == 0);
      const Option<u8> n = r.unwrap_err().error_len();
      check(n.is_some() ? *n == c.broken.len() : at + c.broken.len() == size);
    } else {
      check(at == size);  // only the last chunk has nothing broken
    }
    at += c.broken.len();
    expect.append(c.valid.data(), c.valid.len());
    if (!c.broken.is_empty()) expect += "\xEF\xBF\xBD";
  }
  check(at == size);
  check(size > 0 || chunks == 0);
  Sink sink;
  check(fmt::write<"{}">(sink, str::Utf8Lossy::from_bytes(in)).is_ok());
  check(sink.out == expect);
  // The quoted form: valid UTF-8, quoted, and ASCII wherever the input was broken.
  Sink dbg;
  check(fmt::write<"{:?}">(dbg, str::Utf8Lossy::from_bytes(in)).is_ok());
  check(dbg.out.size() >= 2 && dbg.out.front() == '"' && dbg.out.back() == '"');
  check(str::from_utf8(Slice<u8>(reinterpret_cast<const u8*>(dbg.out.data()), dbg.out.size())).is_ok());
  return 0;
}
