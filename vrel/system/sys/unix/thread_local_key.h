// Operating-system thread-local keys: one pointer-sized slot per thread under a process-wide
// key, with an optional destructor the platform calls at thread exit for non-null slots.
//
//   Key k = create(nullptr);   set(k, p);   get(k) == p;   destroy(k);
//
// `create` and `set` assert that the platform did what was asked ("assertion failed:
// `(left == right)`" with the platform's error code). `get` and `destroy` do not fail on a
// created key.
#pragma once

#include "vrel/core/macros.h"

namespace vrel::sys::unix::thread_local_key {

using Key = unsigned int;  // the host's pthread_key_t (checked where it is used)
using Dtor = void (*)(void* value);

VREL_API Key create(Dtor dtor);
VREL_API void set(Key key, void* value);
VREL_API void* get(Key key) noexcept;
VREL_API void destroy(Key key) noexcept;

}  // namespace vrel::sys::unix::thread_local_key

namespace vrel::sys::unix::unix_internal {

// The platform calls behind `create` and `destroy`. Tests swap them to make the platform hand
// out particular keys (key 0 above all); `set_ops` returns the previous pair.
using thread_local_key::Key;
using thread_local_key::Dtor;

struct Ops {
  int (*create)(Key* key, Dtor dtor);
  int (*destroy)(Key key);
};
Ops set_ops(Ops ops) noexcept;

}  // namespace vrel::sys::unix::unix_internal
