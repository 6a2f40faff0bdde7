// `HashSet<T>`: the hash set with its usual hasher factory, `RandomState`. Everything else
// about the set is in "vrel/alloc/collections/hash/set.h".
//
//   vrel::collections::HashSet<vrel::u64> seen;
//   if (!seen.insert(id)) report_duplicate(id);
//
// A set's first use on a thread draws that thread's keys from the system's random source (see
// "random_state.h"), which panics if the source fails.
#pragma once

#include "vrel/alloc/collections/hash/set.h"
#include "vrel/system/collections/hash/map.h"
#include "vrel/system/collections/hash/random_state.h"

namespace vrel::collections {

template <class T, class S = RandomState>
class HashSet;

}  // namespace vrel::collections
