// `PanicInfo`: what a panic hook receives: the payload, the message (when the panic was
// formatted) and the source location.
//
//   void hook(const vrel::PanicInfo& info) { info.location().line(); info.message(); }
//
// The core layer builds one with an empty payload; the system layer's panic handler replaces
// the payload before the hook runs. Everything is borrowed for the duration of the panic.
#pragma once

#include "vrel/core/any.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"

namespace vrel {

class VREL_API PanicInfo {
 public:
  PanicInfo(const fmt::Arguments* message, const Location& location) noexcept
      : payload_(AnyRef::of(EMPTY)), message_(message), location_(&location) {}

  AnyRef payload() const noexcept { return payload_; }
  Option<const fmt::Arguments&> message() const noexcept {
    if (message_ == nullptr) return None;
    return *message_;
  }
  Option<const Location&> location() const noexcept { return *location_; }

  void set_payload(AnyRef p) noexcept { payload_ = p; }

 private:
  static constexpr Unit EMPTY{};

  AnyRef payload_;
  const fmt::Arguments* message_;
  const Location* location_;
};

// "panicked at '" + message + "', " + location (the message from the request, or from a text
// payload; nothing when neither exists).
template <>
struct fmt::Display<PanicInfo> {
  VREL_API static fmt::Result fmt(const PanicInfo& p, fmt::Formatter& f);
};
template <>
struct fmt::Debug<PanicInfo> {
  VREL_API static fmt::Result fmt(const PanicInfo& p, fmt::Formatter& f);
};

}  // namespace vrel
