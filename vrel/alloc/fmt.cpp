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

}  // namespace vrel::fmt
