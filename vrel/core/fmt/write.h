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
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <type_traits>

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

// A value that is not itself a sink but stands for one (a `String` appends): `SinkOf<T>::Type`
// is a `fmt::Write` constructed from a `T&`, and `fmt::write` (the engine entry and the
// format-string front) accepts such a value directly. The value keeps its own layout: the sink
// is a small adaptor that lives for one request.
template <class T>
struct SinkOf;

template <class T>
concept HasSink = requires {
  typename SinkOf<T>::Type;
  requires std::is_base_of_v<Write, typename SinkOf<T>::Type>;
  requires std::is_constructible_v<typename SinkOf<T>::Type, T&>;
};

template <HasSink T>
Result write(T& out, const Arguments& args) {
  typename SinkOf<T>::Type sink(out);
  return write(static_cast<Write&>(sink), args);
}

}  // namespace vrel::fmt
