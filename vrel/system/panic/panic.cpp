// The hook operations and resuming a panic.
#include "vrel/system/panic/panic.h"

#include "vrel/system/panic/internal/hook.h"
#include "vrel/system/panic/panicking.h"

namespace vrel::panic {

namespace {
void call_default_hook(void*, const PanicInfo* info) { panicking::default_hook(*info); }
void drop_nothing(void*) {}
// Size 0 and a `drop` that does nothing: this hook owns no data.
constexpr HookTable DEFAULT_HOOK_TABLE = {&drop_nothing, 0, 1, &call_default_hook};
}  // namespace

void set_hook(Hook hook, Location loc) {
  using namespace panicking::hook_internal;
  // Must come before the lock: a running hook's thread already holds HOOK_LOCK for reading, so
  // waiting here to write would block on itself.
  if (VREL_UNLIKELY(panicking::panicking()))
    panicking::begin_panic(Str("cannot modify the panic hook from a panicking thread"), loc);
  const Hook::Raw next = hook.into_raw();
  RawHook old;
  {
    auto guard = HOOK_LOCK.write(loc);
    old = HOOK;
    HOOK = {next.data, next.table};
  }
  // The old hook may run arbitrary code on release: outside the lock.
  if (old.table != nullptr) Hook::from_raw(old.data, old.table);
}

Hook take_hook(Location loc) {
  using namespace panicking::hook_internal;
  if (VREL_UNLIKELY(panicking::panicking()))
    panicking::begin_panic(Str("cannot modify the panic hook from a panicking thread"), loc);
  RawHook old;
  {
    // The write lock waits for running hooks to finish, so the caller gets a hook no other thread
    // is still inside.
    auto guard = HOOK_LOCK.write(loc);
    old = HOOK;
    HOOK = {nullptr, nullptr};
  }
  // The 1 is only a non-null placeholder; neither function in the default table reads its data
  // pointer.
  if (old.table == nullptr) return Hook::from_raw(reinterpret_cast<void*>(1), &DEFAULT_HOOK_TABLE);
  return Hook::from_raw(old.data, old.table);
}

// Counts the panic again, balancing the decrease at the catch: 1 to 0 when caught, back to 1 here.
void resume_unwind(AnyBox payload) { panicking::vrel_panic_without_hook(std::move(payload)); }

}  // namespace vrel::panic
