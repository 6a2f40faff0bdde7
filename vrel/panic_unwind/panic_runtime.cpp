#include "vrel/panic_unwind/panic_runtime.h"

#include "vrel/alloc/any_box.h"
#include "vrel/alloc/entry_points.h"
#include "vrel/panic_unwind/internal/fatal.h"

#include <new>

namespace vrel::panic_unwind {
namespace {

void free_exception(Exception* e) noexcept { __vrel_dealloc(e, EXCEPTION_SIZE, EXCEPTION_ALIGN); }

// Called by a foreign runtime that caught a panic and ends it instead of letting it pass.
void exception_cleanup(UnwindReasonCode, UnwindException* header) {
  auto* e = reinterpret_cast<Exception*>(header);
  RawAnyBox payload = e->payload;
  free_exception(e);
  AnyBox::release(payload);
  __vrel_drop_panic();
}

}  // namespace
}  // namespace vrel::panic_unwind

using namespace vrel;
using namespace vrel::panic_unwind;

u32 __vrel_start_panic(BoxMeUp* payload) {
  const RawAnyBox owned = payload->take_box();
  void* block = __vrel_alloc(EXCEPTION_SIZE, EXCEPTION_ALIGN);
  if (VREL_UNLIKELY(block == nullptr)) __vrel_alloc_error_handler(EXCEPTION_SIZE, EXCEPTION_ALIGN);
  auto* e = ::new (block) Exception{{VREL_EXCEPTION_CLASS, &exception_cleanup, {0, 0, 0, 0, 0, 0}}, owned};

  const UnwindReasonCode code = uw::raise_exception(&e->header);

  // Nobody took the exception, so it is ours again; the caller only reports the code.
  free_exception(e);
  AnyBox::release(owned);
  return static_cast<u32>(code);
}

RawAnyBox __vrel_panic_cleanup(void* exception) {
  auto* header = static_cast<UnwindException*>(exception);
  if (VREL_UNLIKELY(header->exception_class != VREL_EXCEPTION_CLASS)) {
    uw::delete_exception(header);
    __vrel_foreign_exception();
  }
  auto* e = reinterpret_cast<Exception*>(header);
  const RawAnyBox payload = e->payload;
  free_exception(e);
  return payload;
}

void __vrel_drop_panic() { panic_unwind_internal::fatal_runtime_error("Vrel panics must be rethrown"); }

void __vrel_foreign_exception() {
  panic_unwind_internal::fatal_runtime_error("Vrel cannot catch foreign exceptions");
}
