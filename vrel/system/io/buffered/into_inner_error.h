// `IntoInnerError<Wr>`: what taking the inner writer out of a buffered writer gives back when
// the last flush fails: the buffered writer itself, unchanged but for what did get sent, and
// the error of that flush.
//
//   auto r = std::move(bw).into_inner();
//   if (r.is_err()) { vrel::io::BufWriter<File> back = std::move(r).unwrap_err_unchecked().into_inner(); }
//
// Nothing is lost: the bytes the flush could not send are still in the writer handed back,
// which can be flushed again, asked for its `buffer()`, or taken apart. Its display is the
// error's; it is an error value itself, so `error::BoxError::from` takes it.
#pragma once

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/str/str.h"
#include "vrel/system/io/error.h"

#include <utility>

namespace vrel::io {

template <class Wr>
class IntoInnerError {
 public:
  IntoInnerError(Wr writer, Error error) : writer_(std::move(writer)), error_(std::move(error)) {}

  // Why the flush failed.
  const Error& error() const noexcept { return error_; }
  // The buffered writer, still holding the bytes that were not sent.
  const Wr& writer() const noexcept { return writer_; }
  Wr& writer_mut() noexcept { return writer_; }
  // Gives the buffered writer back (the error is dropped).
  Wr into_inner() && { return std::move(writer_); }
  // Gives the error (the buffered writer is released, so it tries its release flush).
  Error into_error() && { return std::move(error_); }

  // The same error with the writer turned into another (`f` takes the writer by rvalue).
  template <class F>
  auto map_writer(F&& f) && -> IntoInnerError<decltype(f(std::declval<Wr&&>()))> {
    return IntoInnerError<decltype(f(std::declval<Wr&&>()))>(f(std::move(writer_)), std::move(error_));
  }

  Str description() const noexcept { return error_.description(); }
  Option<const error::Error&> source() const noexcept { return error_.source(); }

 private:
  Wr writer_;
  Error error_;
};

}  // namespace vrel::io

namespace vrel {
template <class Wr>
struct fmt::Display<io::IntoInnerError<Wr>> {
  static auto fmt(const io::IntoInnerError<Wr>& e, auto& f) { return fmt::Display<io::Error>::fmt(e.error(), f); }
};
// IntoInnerError(<writer>, <error>), or IntoInnerError(<error>) for a writer without a `Debug`
// form (so that unwrapping a failed `into_inner` can always say why).
template <class Wr>
struct fmt::Debug<io::IntoInnerError<Wr>> {
  static auto fmt(const io::IntoInnerError<Wr>& e, auto& f) {
    auto t = f.debug_tuple("IntoInnerError");
    if constexpr (fmt::Implements<fmt::Debug, Wr>) t.field(e.writer());
    return t.field(e.error()).finish();
  }
};
}  // namespace vrel
