// Test sinks: a recording text sink that can be told to fail, and helpers to render a value.
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"

#include <string>

namespace vrel_test {

// Records everything written; fails every write once `fail_after` writes have succeeded.
struct RecordingSink final : vrel::fmt::Write {
  std::string out;
  size_t writes = 0;
  size_t fail_after = static_cast<size_t>(-1);

  vrel::fmt::Result write_str(vrel::Str s) override {
    if (writes >= fail_after) return vrel::Err(vrel::fmt::Error{});
    ++writes;
    out.append(s.data(), s.len());
    return vrel::Ok();
  }
};

// Renders a request built by the format front.
template <vrel::fmt::FormatString S, class... A>
std::string show(const A&... a) {
  RecordingSink sink;
  vrel::fmt::Result r = vrel::fmt::write<S>(sink, a...);
  if (r.is_err()) return "<error>";
  return sink.out;
}

// Renders a hand-built request.
inline std::string render(const vrel::fmt::Arguments& args) {
  RecordingSink sink;
  if (vrel::fmt::write(sink, args).is_err()) return "<error>";
  return sink.out;
}

inline std::string str(vrel::Str s) { return std::string(s.data(), s.len()); }
inline std::string str(vrel::Slice<vrel::u8> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.len()); }

}  // namespace vrel_test
