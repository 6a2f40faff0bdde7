#include "vrel/system/panic/payload.h"

#include "vrel/core/fmt/write.h"
#include "vrel/system/process/process.h"

namespace vrel::panicking {

String& PanicPayload::fill() {
  if (string_.is_none()) {
    String s = String::with_capacity(inner_->capacity_hint());
    StringWriter w(s);
    // A formatting function that fails leaves the text written so far: still the best report.
    (void)fmt::write(w, *inner_);
    string_.insert(std::move(s));
  }
  return *string_;
}

RawAnyBox PanicPayload::take_box() {
  String taken = std::move(fill());
  *string_ = String();
  return AnyBox::make(std::move(taken)).into_raw();
}

AnyRef PanicPayload::get() { return AnyRef::of(fill()); }

namespace {
// The owned empty value a `RewrapBox` keeps once its payload is out: zero-size, so no block
// (the data pointer is the alignment), and nothing to drop.
void drop_nothing(void*) {}
TypeId unit_type(const void*) { return type_id<Unit>(); }
constexpr AnyTable EMPTY_TABLE = {&drop_nothing, 0, 1, &unit_type};
}  // namespace

RawAnyBox RewrapBox::take_box() noexcept {
  return std::exchange(inner_, RawAnyBox{reinterpret_cast<void*>(1), &EMPTY_TABLE});
}

void payload_internal::payload_gone() noexcept { process::abort(); }

}  // namespace vrel::panicking
