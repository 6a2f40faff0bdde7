// The operating system's random source: `fill_bytes` and the per-thread hashing keys drawn
// from it.
//
//   vrel::u8 seed[32];   vrel::sys::unix::rand::fill_bytes(seed, sizeof seed);
//   vrel::sys::unix::rand::Keys k = vrel::sys::unix::rand::hashmap_random_keys();
//
// `fill_bytes` uses `getentropy` where the system has it (looked up at run time, once), in
// pieces of at most 256 bytes, the most one call accepts; otherwise it reads "/dev/urandom"
// (opened close-on-exec, closed again before returning). It never falls back to predictable
// bytes: a failing `getentropy` panics with "unexpected getentropy error: " and the error
// number, a device that cannot be opened or read panics with "failed to open /dev/urandom" or
// "failed to read /dev/urandom" and the error. Either source may block early in the system's
// boot until the kernel's pool is ready.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/weak.h"

namespace vrel::sys::unix::rand {

// Fills `len` bytes at `buf` with unpredictable bytes.
VREL_API void fill_bytes(u8* buf, usize len);

// A 128-bit hashing key.
struct Keys {
  u64 k0;
  u64 k1;
};

// 16 fresh bytes: the first 8 are k0, the next 8 k1, in the machine's byte order.
VREL_API Keys hashmap_random_keys();

}  // namespace vrel::sys::unix::rand

namespace vrel::sys::unix::unix_internal {
// The run-time lookup of "getentropy" behind `fill_bytes`.
weak::Weak<int(void*, usize)>& getentropy_symbol() noexcept;
}  // namespace vrel::sys::unix::unix_internal
