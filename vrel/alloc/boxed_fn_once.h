// `BoxFnOnce`: an owned callable that takes nothing, returns nothing and runs at most once (a
// thread's body), known only through its interface table.
//
//   vrel::BoxFnOnce f = vrel::BoxFnOnce::make([v = std::move(v)]() mutable { consume(std::move(v)); });
//   std::move(f).call_once();   // runs it, destroys it, frees its block
//
// The table is the common head (drop, size, alignment) followed by `call_once`, which runs the
// value and destroys it, also when the call panics; the block is then returned without
// `drop`. A box released without being called runs `drop` instead, so the value is destroyed
// unrun. Compiled callers build the table as constant data (`vrel_thunk_vtable` in
// "vrel/abi.h"). Move-only; a moved-from or called box holds nothing. Allocation failure ends
// the process (`handle_alloc_error`).
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/entry_points.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"

#include <type_traits>
#include <utility>

namespace vrel {

struct FnOnceTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  void (*call_once)(void* data);
};
static_assert(sizeof(FnOnceTable) == 32);

namespace boxed_internal {
template <class F>
void drop(void* p) {
  static_cast<F*>(p)->~F();
}
template <class F>
void call_once(void* p) {
  F* f = static_cast<F*>(p);
  struct Destroy {
    F* f;
    ~Destroy() noexcept(false) { f->~F(); }
  } d{f};
  (*f)();
}
template <class F>
inline constexpr FnOnceTable TABLE = {&drop<F>, sizeof(F), alignof(F), &call_once<F>};
}  // namespace boxed_internal

// The table of the callable type `F`.
template <class F>
constexpr const FnOnceTable* fn_once_table() noexcept {
  return &boxed_internal::TABLE<F>;
}

class BoxFnOnce {
 public:
  using trivially_relocatable = void;

  // `f` moved into a new block.
  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&>
  static BoxFnOnce make(F&& f) {
    using Fn = std::decay_t<F>;
    return BoxFnOnce(BoxDyn<FnOnceTable>::from(Box<Fn>::make(std::forward<F>(f)), fn_once_table<Fn>()));
  }
  // Takes over a value allocated by the global allocator with the table's size and alignment.
  static BoxFnOnce from_raw(void* data, const FnOnceTable* table) noexcept {
    return BoxFnOnce(BoxDyn<FnOnceTable>::from_raw(data, table));
  }

  BoxFnOnce(BoxFnOnce&&) noexcept = default;
  BoxFnOnce& operator=(BoxFnOnce&&) noexcept = default;

  bool is_some() const noexcept { return inner_.is_some(); }

  // Runs the callable and releases it. The block is returned also when the call panics.
  void call_once() && {
    auto raw = inner_.into_raw();
    struct Free {
      BoxDyn<FnOnceTable>::Raw raw;
      ~Free() {
        if (raw.table->size != 0) __vrel_dealloc(raw.data, raw.table->size, raw.table->align);
      }
    } free{raw};
    raw.table->call_once(raw.data);
  }

 private:
  explicit BoxFnOnce(BoxDyn<FnOnceTable>&& inner) noexcept : inner_(std::move(inner)) {}
  BoxDyn<FnOnceTable> inner_;
};

}  // namespace vrel
