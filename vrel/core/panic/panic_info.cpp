/*
 * Writes a panic report as a sentence or as a struct dump. The sentence takes its text from the
 * formatted message, else from a payload holding a `Str`, else goes straight from the prefix to
 * the location.
 */
#include "vrel/core/panic/panic_info.h"

#include "vrel/core/fmt/front.h"

namespace vrel {

fmt::Result fmt::Display<PanicInfo>::fmt(const PanicInfo& p, fmt::Formatter& f) {
  VREL_TRY(f.write_str("panicked at "));
  if (Option<const fmt::Arguments&> m = p.message(); m.is_some()) {
    VREL_TRY(fmt::write<"'{}', ">(f.sink(), *m));
  } else if (const Str* s = p.payload().downcast_ref<Str>()) {
    VREL_TRY(fmt::write<"'{}', ">(f.sink(), *s));
  }
  return fmt::Display<Location>::fmt(*p.location(), f);
}

namespace {
// The payload's type is erased, so the dump prints fixed text through this empty type.
struct PayloadPlaceholder {};
}  // namespace

template <>
struct fmt::Debug<PayloadPlaceholder> {
  static fmt::Result fmt(const PayloadPlaceholder&, fmt::Formatter& f) { return f.write_str("Any { .. }"); }
};

fmt::Result fmt::Debug<PanicInfo>::fmt(const PanicInfo& p, fmt::Formatter& f) {
  PayloadPlaceholder payload;
  Option<const fmt::Arguments&> message = p.message();
  return f.debug_struct("PanicInfo")
      .field("payload", payload)
      .field("message", message)
      .field("location", *p.location())
      .finish();
}

}  // namespace vrel
