// A thread's stack bounds, for hosts that lack the platform's two queries.
//
//   char* top = static_cast<char*>(pthread_get_stackaddr_np(pthread_self()));
//   char* lowest = top - pthread_get_stacksize_np(pthread_self());
//
// `pthread_get_stackaddr_np` is the stack's highest address (the stack grows down from it) and
// `pthread_get_stacksize_np` its size, so the two give the lowest usable address. For the main
// thread the size is the host's limit on how far the stack may grow, not what it has grown to.
// Both are null / 0 if the host cannot tell (it then has no record of the thread's stack).
#pragma once

#include <cstddef>
#include <pthread.h>

extern "C" {
void* pthread_get_stackaddr_np(pthread_t thread) noexcept;
size_t pthread_get_stacksize_np(pthread_t thread) noexcept;
}
