#include "vrel/system/sys/unix/thread_local_dtor.h"

#include "vrel/alloc/entry_points.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/compat/tlv_atexit.h"

namespace vrel::sys::unix::thread_local_dtor {
namespace {

struct Entry {
  void* object;
  Dtor dtor;
};

// A growable array of entries over the global allocation entry points: the one place to move
// onto the library's `Vec` when it is available. The header itself lives on the heap too, so
// that `DTORS` stays a single word and a fresh list is simply a new allocation.
struct DtorList {
  Entry* entries;
  usize len;
  usize cap;

  static DtorList* create() noexcept {
    auto* list = static_cast<DtorList*>(__vrel_alloc(sizeof(DtorList), alignof(DtorList)));
    if (list == nullptr) __vrel_alloc_error_handler(sizeof(DtorList), alignof(DtorList));
    list->entries = nullptr;
    list->len = 0;
    list->cap = 0;
    return list;
  }

  void push(Entry e) noexcept {
    if (VREL_UNLIKELY(len == cap)) grow();
    entries[len++] = e;
  }

  VREL_COLD void grow() noexcept {
    usize new_cap = cap == 0 ? 4 : cap * 2;
    usize new_size;
    if (__builtin_mul_overflow(new_cap, sizeof(Entry), &new_size)) __vrel_alloc_error_handler(~usize{0}, alignof(Entry));
    void* p = cap == 0 ? __vrel_alloc(new_size, alignof(Entry))
                       : __vrel_realloc(entries, cap * sizeof(Entry), alignof(Entry), new_size);
    if (p == nullptr) __vrel_alloc_error_handler(new_size, alignof(Entry));
    entries = static_cast<Entry*>(p);
    cap = new_cap;
  }

  static void destroy(DtorList* list) noexcept {
    if (list->cap != 0) __vrel_dealloc(list->entries, list->cap * sizeof(Entry), alignof(Entry));
    __vrel_dealloc(list, sizeof(DtorList), alignof(DtorList));
  }
};

// Plain native thread-locals: constant-initialised and trivially destructible, so the host
// neither constructs nor destroys them and they stay valid through the whole thread exit.
// DTORS: this thread's pending list, null when empty. REGISTERED: the runner is registered
// with the platform hook for this thread (never cleared).
constinit thread_local DtorList* DTORS = nullptr;
constinit thread_local bool REGISTERED = false;

void run_dtors(void*) noexcept {
  DtorList* list = DTORS;
  DTORS = nullptr;
  while (list != nullptr) {
    // Destructors that register entries while this pass runs add them to a fresh list
    // (DTORS is null), which the next pass picks up.
    for (usize i = 0; i < list->len; ++i) list->entries[i].dtor(list->entries[i].object);
    DtorList::destroy(list);
    list = DTORS;
    DTORS = nullptr;
  }
}

}  // namespace

void register_dtor(void* object, Dtor dtor) {
  if (!REGISTERED) {
    _tlv_atexit(run_dtors, nullptr);
    REGISTERED = true;
  }
  if (DTORS == nullptr) DTORS = DtorList::create();
  DTORS->push(Entry{object, dtor});
}

}  // namespace vrel::sys::unix::thread_local_dtor
