/*
 * Copies text into an exact-size heap block; empty text takes none, since `allocate_or_die` needs
 * a nonzero size.
 */
#include "vrel/alloc/boxed.h"

namespace vrel {

BoxStr BoxStr::from(Str s) {
  if (s.is_empty()) return BoxStr();
  const alloc::Layout layout = alloc::Layout::from_size_align_unchecked(s.len(), 1);
  u8* p = boxed_internal::allocate_or_die(layout);
  __builtin_memcpy(p, s.data(), s.len());
  return BoxStr(p, s.len());
}

}  // namespace vrel
