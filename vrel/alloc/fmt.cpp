#include "vrel/alloc/fmt.h"

#include "vrel/core/fmt/write.h"
#include "vrel/core/panicking.h"

namespace vrel::fmt {

namespace {
[[noreturn]] VREL_COLD void trait_error() {
  const Error e;
  result::unwrap_failed("a formatting trait implementation returned an error", &e, &erased<Debug, Error>,
                        Location{});
}
}  // namespace

String format(const Arguments& args) {
  String s = String::with_capacity(args.capacity_hint());
  StringWriter w(s);
  if (VREL_UNLIKELY(write(w, args).is_err())) trait_error();
  return s;
}

void format_into(String& out, const Arguments& args) {
  StringWriter w(out);
  if (VREL_UNLIKELY(write(w, args).is_err())) trait_error();
}

namespace {
// Appends to a string that is sized on the first write (twice the format string's length, the
// rule of the capacity hint), so that a rejected format string allocates nothing.
class SizingWriter final : public Write {
 public:
  SizingWriter(String& s, usize hint) noexcept : s_(&s), hint_(hint) {}
  Result write_str(Str text) override {
    if (VREL_UNLIKELY(s_->capacity() == 0)) s_->reserve(hint_ > text.len() ? hint_ : text.len());
    s_->push_str(text);
    return Ok();
  }

 private:
  String* s_;
  usize hint_;
};
}  // namespace

}  // namespace vrel::fmt

namespace vrel {

Result<String, fmt::RuntimeFormatError> format_runtime(Str format, Slice<fmt::RuntimeArg> args) {
  String s;
  usize hint;
  if (__builtin_mul_overflow(format.len(), usize{2}, &hint)) hint = format.len();
  fmt::SizingWriter w(s, hint);
  Result<Unit, fmt::RuntimeFormatError> r = fmt::write_runtime(w, format, args);
  if (r.is_err()) return Err(r.unwrap_err());
  return Ok(std::move(s));
}

}  // namespace vrel
