#include "vrel/system/sys/unix/thread_local_key.h"

#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"

#include <pthread.h>

#include <type_traits>

namespace vrel::sys::unix::unix_internal {
namespace {

static_assert(std::is_same_v<pthread_key_t, Key>);

int platform_create(Key* key, Dtor dtor) { return pthread_key_create(key, dtor); }
int platform_destroy(Key key) { return pthread_key_delete(key); }

// Written only by tests, before the keys they watch are created.
Ops OPS = {platform_create, platform_destroy};

}  // namespace

Ops set_ops(Ops ops) noexcept {
  Ops old = OPS;
  OPS = ops;
  return old;
}

}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::thread_local_key {

using unix_internal::OPS;

Key create(Dtor dtor) {
  Key key = 0;
  int r = OPS.create(&key, dtor);
  VREL_ASSERT_EQ(r, 0);
  return key;
}

void set(Key key, void* value) {
  // Fails for a key that was never created, or when this host cannot allocate the thread's
  // slot block for a high key: either way the value would be lost silently.
  int r = pthread_setspecific(key, value);
  VREL_ASSERT_EQ(r, 0);
}

void* get(Key key) noexcept { return pthread_getspecific(key); }

void destroy(Key key) noexcept {
  // Deleting a created key cannot fail.
  (void)OPS.destroy(key);
}

}  // namespace vrel::sys::unix::thread_local_key
