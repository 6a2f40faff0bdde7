// The text sink interface `fmt::Write` and the engine `fmt::write` that renders a format
// request into a sink.
//
//   struct Counter : vrel::fmt::Write { usize n = 0;
//     vrel::fmt::Result write_str(vrel::Str s) override { n += s.len(); return vrel::Ok(); } };
//   vrel::fmt::write(counter, args);
//
// A sink implements `write_str` (append the whole text or fail); `write_char` and `write_fmt`
// have defaults written once here. The engine allocates nothing, keeps no state and takes no
// locks; the first failure ends a request and nothing already written is taken back.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::fmt {

class VREL_API Write {
 public:
  // Slot 1: append the whole of `s`, or fail.
  virtual Result write_str(Str s) = 0;
  // Slot 2: by default, encodes `c` as UTF-8 into a local buffer and calls `write_str`.
  virtual Result write_char(char32_t c);
  // Slot 3: by default, runs `fmt::write` with this sink.
  virtual Result write_fmt(const Arguments& args);

 protected:
  Write() = default;
  Write(const Write&) = default;
  Write& operator=(const Write&) = default;
  ~Write() = default;
};

// Renders `args` into `out`.
VREL_API Result write(Write& out, const Arguments& args);

}  // namespace vrel::fmt
