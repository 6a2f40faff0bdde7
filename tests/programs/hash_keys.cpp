// Prints what a fresh process hashes: a value through its first `RandomState` (differs from
// process to process), and through a `DefaultHasher` (key zero: the same in every process).
#include "vrel/core/str/str.h"
#include "vrel/system/collections/hash/default_hasher.h"
#include "vrel/system/collections/hash/random_state.h"

#include <cstdio>

int main() {
  using namespace vrel;
  const u64 random = hash::hash_one(collections::RandomState::new_(), Str("key"));
  collections::DefaultHasher d;
  hash::Hash<Str>::hash("key", d);
  std::printf("%016llx %016llx\n", static_cast<unsigned long long>(random), static_cast<unsigned long long>(d.finish()));
  return 0;
}
