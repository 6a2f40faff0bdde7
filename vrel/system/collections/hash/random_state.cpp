/*
 * Keeps one key pair in each thread's cell and hands out its address, so a caller that changes the
 * pair changes what later callers on that thread get.
 */
#include "vrel/system/collections/hash/random_state.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/system/sys/unix/rand.h"
#include "vrel/system/thread/local/local_key.h"

namespace vrel::collections {

namespace hash_map_internal {

namespace {
Keys draw_keys() {
  const sys::unix::rand::Keys k = sys::unix::rand::hashmap_random_keys();
  return Keys{k.k0, k.k1};
}

VREL_THREAD_LOCAL(KEYS, Keys, draw_keys());
}  // namespace

Keys* thread_keys() {
  // The address is that of the thread's own cell, so it must not be used after the thread ends.
  return KEYS.with([](Keys& k) { return &k; });
}

}  // namespace hash_map_internal

}  // namespace vrel::collections

namespace vrel::fmt {

Result Debug<collections::RandomState>::fmt(const collections::RandomState&, Formatter& f) {
  return f.debug_struct("RandomState").finish_non_exhaustive();
}

}  // namespace vrel::fmt
