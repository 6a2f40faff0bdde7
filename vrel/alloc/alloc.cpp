#include "vrel/alloc/alloc.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

namespace vrel::alloc {

void handle_alloc_error(Layout layout) noexcept { __vrel_alloc_error_handler(layout.size(), layout.align()); }

}  // namespace vrel::alloc

namespace vrel::fmt {
Result Debug<alloc::Global>::fmt(const alloc::Global&, Formatter& f) { return f.write_str("Global"); }
}  // namespace vrel::fmt

// For programs without the system layer: allocation failure becomes an ordinary panic.
extern "C" void __vrel_default_alloc_error_handler(vrel::usize size, vrel::usize) {
  VREL_PANIC("memory allocation of {} bytes failed", size);
}
