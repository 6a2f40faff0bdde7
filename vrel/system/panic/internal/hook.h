// The panic hook's slot, shared by the hook operations (`set_hook`, `take_hook`) and the panic
// handler that runs the hook.
#pragma once

#include "vrel/system/panic/panic.h"
#include "vrel/system/sync/static_rwlock.h"

namespace vrel::panicking::hook_internal {

// HOOK: Default while `table` is null; otherwise the custom hook, owned here. Guarded by
// HOOK_LOCK: read-locked while a hook runs (so hooks run concurrently), write-locked only for
// the swap itself. A plain pair rather than a `Hook`, so nothing destroys it at process exit
// while another thread may still be panicking.
struct RawHook {
  void* data;
  const panic::HookTable* table;
};
extern RawHook HOOK;
extern sync::StaticRWLock HOOK_LOCK;

}  // namespace vrel::panicking::hook_internal
