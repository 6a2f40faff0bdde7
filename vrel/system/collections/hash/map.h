// `HashMap<K, V>`: the hash map with its usual hasher factory, `RandomState` (keys that no
// input can be made to collide with). Everything else about the map is in
// "vrel/alloc/collections/hash/map.h".
//
//   vrel::collections::HashMap<vrel::String, vrel::u64> counts;
//   for (vrel::Str w : words) counts.entry(vrel::String::from(w)).or_insert(0) += 1;
//
// A map's first use on a thread draws that thread's keys from the system's random source
// (see "random_state.h"), which panics if the source fails.
#pragma once

#include "vrel/alloc/collections/hash/map.h"
#include "vrel/system/collections/hash/default_hasher.h"
#include "vrel/system/collections/hash/random_state.h"

namespace vrel::collections {

template <class K, class V, class S = RandomState>
class HashMap;

}  // namespace vrel::collections
