/*
 * Keeps out of line the panic that `report` raises when an infallible growth overflows.
 */
#include "vrel/alloc/collections/hash/raw_table.h"

#include "vrel/core/panicking.h"

namespace vrel::collections::hash_map_internal {

void capacity_overflow(const Location& loc) { panicking::panic("Hash table capacity overflow", loc); }

}  // namespace vrel::collections::hash_map_internal
