// `BoxMeUp`: how the unwinder and the panic hook obtain a panic's payload without copying it
// before they need it.
//
//   vrel::BoxMeUp p = vrel::BoxMeUp::of(my_payload);   // my_payload has take_box() and get()
//   vrel::AnyRef seen = p.get();   vrel::RawAnyBox owned = p.take_box();
//
// A `BoxMeUp` is an interface object in the library's common layout: a data pointer and a table
// whose head is drop, size and alignment, followed by the operations in slot order (`take_box`,
// then `get`), so compiled callers can emit the table as constant data. It borrows the payload
// holder; whoever made it keeps ownership of the holder and drops it.
//
// `take_box` moves the payload into a new heap value of type "any" and leaves the holder
// emptied; it is called at most once per panic. `get` borrows the payload as "any" and may be
// called before `take_box`.
//
// `RawAnyBox` is the in-memory form of an owned heap "any" value wherever one crosses an entry
// point: the data pointer and the value's `AnyTable`. It does not release anything by itself:
// the owning wrapper that does lives in "vrel/alloc/any_box.h" (the core layer has no
// heap). A zero-size value has a dangling data pointer equal to its alignment and no heap block.
#pragma once

#include "vrel/core/any.h"
#include "vrel/core/types.h"

#include <type_traits>

namespace vrel {

struct RawAnyBox {
  void* data;
  const AnyTable* table;

  AnyRef as_ref() const noexcept { return AnyRef{data, table}; }
};

// The table of a `BoxMeUp`. Slot order is fixed; see above.
struct BoxMeUpTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  RawAnyBox (*take_box)(void* data);
  AnyRef (*get)(void* data);
};

namespace box_me_up_internal {
template <class T>
void drop(void* p) {
  static_cast<T*>(p)->~T();
}
template <class T>
RawAnyBox take_box(void* p) {
  return static_cast<T*>(p)->take_box();
}
template <class T>
AnyRef get(void* p) {
  return static_cast<T*>(p)->get();
}
template <class T>
inline constexpr BoxMeUpTable TABLE = {&drop<T>, sizeof(T), alignof(T), &take_box<T>, &get<T>};
}  // namespace box_me_up_internal

struct BoxMeUp {
  void* data;
  const BoxMeUpTable* table;

  // Views `holder`, a type with `RawAnyBox take_box()` and `AnyRef get()`, as a `BoxMeUp`.
  template <class T>
  static BoxMeUp of(T& holder) noexcept {
    return BoxMeUp{&holder, &box_me_up_internal::TABLE<T>};
  }

  RawAnyBox take_box() const { return table->take_box(data); }
  AnyRef get() const { return table->get(data); }
};

// Both cross the fixed-name entry points as two machine words in registers.
static_assert(sizeof(RawAnyBox) == 16 && std::is_trivially_copyable_v<RawAnyBox>);
static_assert(sizeof(AnyRef) == 16 && std::is_trivially_copyable_v<AnyRef>);
static_assert(sizeof(BoxMeUp) == 16 && std::is_trivially_copyable_v<BoxMeUp>);
static_assert(sizeof(BoxMeUpTable) == 40);

}  // namespace vrel
