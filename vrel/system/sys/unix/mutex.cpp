/*
 * Creates both mutex types in place through a short-lived attribute object; they differ only in
 * the type set on it, and a nonzero result from a creation step ends in the panic of
 * `creation_failed`.
 */
#include "vrel/system/sys/unix/mutex.h"

#include "vrel/core/result.h"
#include "vrel/system/io/error.h"

namespace vrel::sys::unix::unix_internal {
void creation_failed(int code) {
  io::Error e = io::Error::from_raw_os_error(code);
  result::unwrap_failed(result_internal::UNWRAP_ERR, &e, &fmt::erased<fmt::Debug, io::Error>, Location{});
}
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix {

PthreadMutexAttr::PthreadMutexAttr() { unix_internal::check(pthread_mutexattr_init(&attr_)); }

void PthreadMutexAttr::settype(int type) { unix_internal::check(pthread_mutexattr_settype(&attr_, type)); }

void Mutex::init() {
  // Needed only until `pthread_mutex_init` returns; destroying it afterwards does not affect the
  // mutex.
  PthreadMutexAttr attr;
  attr.settype(PTHREAD_MUTEX_NORMAL);
  unix_internal::check(pthread_mutex_init(&inner_, attr.get()));
}

void ReentrantMutex::init() {
  PthreadMutexAttr attr;
  attr.settype(PTHREAD_MUTEX_RECURSIVE);
  unix_internal::check(pthread_mutex_init(&inner_, attr.get()));
}

}  // namespace vrel::sys::unix
