#include "vrel/system/error/error.h"

#include "vrel/alloc/entry_points.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/system/error/boxed.h"

namespace vrel::error {

Error::~Error() = default;

Option<const Error&> Error::source() const { return None; }
Option<const backtrace::Backtrace&> Error::backtrace() const { return None; }
Option<const Error&> Error::cause() const { return source(); }

// Blocks for error objects come from the global entry points like every other heap value. The
// plain forms serve every type no more aligned than the default new alignment, and use that
// alignment on both sides so that the sized release matches the request.
namespace {
constexpr usize DEFAULT_ALIGN = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* allocate(usize size, usize align) {
  if (size == 0) size = 1;
  void* p = __vrel_alloc(size, align);
  if (VREL_UNLIKELY(p == nullptr)) __vrel_alloc_error_handler(size, align);
  return p;
}
}  // namespace

void* Error::operator new(usize size) { return allocate(size, DEFAULT_ALIGN); }
void* Error::operator new(usize size, std::align_val_t align) { return allocate(size, static_cast<usize>(align)); }
void Error::operator delete(void* p, usize size) noexcept {
  __vrel_dealloc(p, size == 0 ? 1 : size, DEFAULT_ALIGN);
}
void Error::operator delete(void* p, usize size, std::align_val_t align) noexcept {
  __vrel_dealloc(p, size == 0 ? 1 : size, static_cast<usize>(align));
}

BoxError BoxError::from(Str text) { return BoxError(new StringError(text)); }
BoxError BoxError::from(String text) { return BoxError(new StringError(std::move(text))); }

}  // namespace vrel::error

namespace vrel {

fmt::Result fmt::Debug<error::Chain>::fmt(const error::Chain& c, fmt::Formatter& f) {
  Option<const error::Error&> current = c.current();
  return f.debug_struct("Chain").field("current", current).finish();
}

}  // namespace vrel
