// `StaticKey`: a process-wide operating-system thread-local key, created on first use.
//
//   constinit vrel::thread::local::StaticKey SLOT = vrel::thread::local::StaticKey::new_(nullptr);
//   SLOT.set(p);   SLOT.get() == p   // per thread; null until this thread sets it
//
// For the few places that need a platform key rather than a native thread-local (values that
// must outlive the native thread-locals, or a destructor the platform runs per thread). The
// key is created by the first `key()`, `get` or `set` from any thread; racing creators agree on
// one key and the others delete theirs. A key is never deleted. Creation failure is an
// assertion panic; a key that cannot be made nonzero is a fatal runtime error. Nothing blocks.
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/thread_local_key.h"

#include <atomic>

namespace vrel::thread::local {

class StaticKey {
 public:
  using Key = sys::unix::thread_local_key::Key;
  using Dtor = sys::unix::thread_local_key::Dtor;

  constexpr explicit StaticKey(Dtor dtor = nullptr) noexcept : key_(0), dtor_(dtor) {}
  static constexpr StaticKey new_(Dtor dtor) noexcept { return StaticKey(dtor); }
  StaticKey(const StaticKey&) = delete;
  StaticKey& operator=(const StaticKey&) = delete;

  // The key, created first if no thread has done so yet.
  VREL_INLINE Key key() {
    usize k = key_.load(std::memory_order_relaxed);
    if (VREL_LIKELY(k != 0)) return static_cast<Key>(k);
    return lazy_init();
  }
  void* get() { return sys::unix::thread_local_key::get(key()); }
  void set(void* value) { sys::unix::thread_local_key::set(key(), value); }

  // Creates the key and publishes it (the slow half of `key`).
  VREL_COLD VREL_API Key lazy_init();

 private:
  // 0: not created yet; otherwise the platform key. Since 0 marks "not created", a platform
  // key 0 is never stored (see lazy_init).
  std::atomic<usize> key_;
  Dtor dtor_;
};

}  // namespace vrel::thread::local
