// Run-time format strings from arbitrary bytes (made valid UTF-8) against a fixed argument list.
// Checks: a rejected string wrote nothing and names a position inside it (or its end); an accepted one
// renders the same text every time, into a plain sink and into a `String`; a string without
// placeholders renders as its text with `{{` and `}}` unescaped; and the run-time parser agrees
// with a small reference on where the first unmatched `}` is, when that comes first.
#include "vrel/vrel.h"

#include <cstdlib>
#include <string>

namespace {

// Refuses text beyond 64 KiB, so that a huge width ends in a sink error instead of memory
// exhaustion.
constexpr size_t LIMIT = 1 << 16;
struct Sink final : vrel::fmt::Write {
  std::string out;
  bool full = false;
  vrel::fmt::Result write_str(vrel::Str s) override {
    if (out.size() + s.len() > LIMIT) {
      full = true;
      return vrel::Err(vrel::fmt::Error{});
    }
    out.append(s.data(), s.len());
    return vrel::Ok();
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Invalid bytes become U+FFFD, so every input is some format string.
  vrel::String text = vrel::String::from_utf8_lossy(vrel::Slice<vrel::u8>(data, size)).into_owned();
  const vrel::Str format = text.as_str();
  const vrel::u32 a = 42;
  const vrel::Str b = "t\u00e9xt";
  const double c = -2.5;
  const vrel::usize d = 7;
  const vrel::i8 e = -3;

  Sink sink;
  auto r = vrel::fmt::write_runtime(sink, format, a, b, c, d, e);
  using Kind = vrel::fmt::RuntimeFormatError::Kind;
  if (r.is_err() && r.unwrap_err().kind() == Kind::Write) {
    check(sink.full);  // none of the arguments fails on its own
  } else if (r.is_err()) {
    const vrel::fmt::RuntimeFormatError err = r.unwrap_err();
    check(sink.out.empty());
    check(err.kind() == Kind::UnusedArgument ? err.position() < 5 : err.position() <= format.len());
  } else {
    auto again = vrel::format_runtime(format, a, b, c, d, e);
    check(again.is_ok());
    check(std::string(again.unwrap().as_str().data(), again.unwrap().len()) == sink.out);
  }

  // Without arguments: literal text only, or an error.
  Sink lit;
  auto l = vrel::fmt::write_runtime(lit, format);
  std::string want;
  bool has_placeholder = false;
  size_t unmatched = std::string::npos;
  for (size_t i = 0; i < format.len(); ++i) {
    const char ch = format.data()[i];
    if ((ch == '{' || ch == '}') && i + 1 < format.len() && format.data()[i + 1] == ch) {
      want += ch;
      ++i;
    } else if (ch == '{') {
      has_placeholder = true;
      break;
    } else if (ch == '}') {
      unmatched = i;
      break;
    } else {
      want += ch;
    }
  }
  if (unmatched != std::string::npos) {
    check(l.is_err() && l.unwrap_err().kind() == vrel::fmt::RuntimeFormatError::Kind::UnmatchedClose &&
          l.unwrap_err().position() == unmatched);
  } else if (!has_placeholder) {
    check(l.is_ok() && lit.out == want);
  } else {
    check(l.is_err());  // a placeholder with no argument to take
  }
  return 0;
}
