/*
 * Text forms of `Layout` and the two allocation error types: Debug output names the type, Display
 * output is a fixed message.
 */
#include "vrel/core/alloc/layout.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"

namespace vrel::fmt {

Result Debug<alloc::Layout>::fmt(const alloc::Layout& l, Formatter& f) {
  const usize size = l.size(), align = l.align();
  // The labels keep the members' trailing underscore, so a `u64` layout shows `size_: 8, align_:
  // 8`.
  return f.debug_struct("Layout").field("size_", size).field("align_", align).finish();
}

Result Display<alloc::LayoutError>::fmt(const alloc::LayoutError&, Formatter& f) {
  return f.pad("invalid parameters to Layout::from_size_align");
}
Result Debug<alloc::LayoutError>::fmt(const alloc::LayoutError&, Formatter& f) {
  // `LayoutError` has no members to read, so a local unit value supplies the `()` printed for
  // `private`.
  const Unit private_{};
  return f.debug_struct("LayoutError").field("private", private_).finish();
}

Result Display<alloc::AllocError>::fmt(const alloc::AllocError&, Formatter& f) { return f.pad("memory allocation failed"); }
Result Debug<alloc::AllocError>::fmt(const alloc::AllocError&, Formatter& f) { return f.write_str("AllocError"); }

}  // namespace vrel::fmt
