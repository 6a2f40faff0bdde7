/*
 * Writes a DefaultHasher for debugging as a one-field tuple around the debug form of its inner
 * SipHasher13.
 */
#include "vrel/system/collections/hash/default_hasher.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::fmt {

Result Debug<collections::DefaultHasher>::fmt(const collections::DefaultHasher& h, Formatter& f) {
  return f.debug_tuple("DefaultHasher").field(h.inner).finish();
}

}  // namespace vrel::fmt
