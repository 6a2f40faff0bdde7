#include "vrel/system/sys_common/at_exit.h"

#include "vrel/alloc/vec.h"
#include "vrel/core/panicking.h"
#include "vrel/system/sync/static_mutex.h"

namespace vrel::sys_common::at_exit_imp {

namespace {

using Queue = Vec<Thunk>;

// QUEUE: null, a heap list of hooks, or DONE (the clean-up has finished: no more hooks).
// Guarded by LOCK; hooks run without it.
Queue* const DONE = reinterpret_cast<Queue*>(1);
constinit Queue* QUEUE = nullptr;
constinit sync::StaticMutex LOCK;

void run_and_release(Box<Queue> queue) {
  for (Thunk& t : *queue) {
    Thunk::Raw f = t.into_raw();
    // The block goes whether the hook returns or unwinds; the hook destroyed its own value.
    struct FreeBlock {
      Thunk::Raw f;
      ~FreeBlock() {
        if (f.table->size != 0) __vrel_dealloc(f.data, f.table->size, f.table->align);
      }
    } block{f};
    f.table->call_once(f.data);
  }
}

}  // namespace

bool push(Thunk f) {
  {
    auto guard = LOCK.lock();
    if (QUEUE != DONE) {
      if (QUEUE == nullptr) QUEUE = Box<Queue>::make().into_raw();
      QUEUE->push(std::move(f));
      return true;
    }
  }
  // Refused: released here, outside the lock (its destructor is the caller's code).
  return false;
}

void cleanup() {
  for (int pass = 1; pass <= 10; ++pass) {
    Queue* queue;
    {
      auto guard = LOCK.lock();
      queue = QUEUE;
      QUEUE = pass == 10 ? DONE : nullptr;
    }
    if (VREL_UNLIKELY(queue == DONE)) panicking::panic("assertion failed: queue != DONE", Location{});
    if (queue != nullptr) run_and_release(Box<Queue>::from_raw(queue));
  }
}

}  // namespace vrel::sys_common::at_exit_imp
