// `AnyBox`: an owned heap value of some type, seen through its `AnyTable` (a panic payload,
// what a caught panic hands back).
//
//   vrel::AnyBox b = vrel::AnyBox::make(vrel::Str("boom"));
//   if (const vrel::Str* s = b.downcast_ref<vrel::Str>()) use(*s);
//
// Move-only. Releasing it runs the table's drop, then returns the block through `__vrel_dealloc`
// with the table's size and alignment; a zero-size value has no block (its data pointer is the
// alignment, never dereferenced) and skips the release call. `into_raw` / `from_raw` convert to
// and from `RawAnyBox`, the two-word form that crosses the panic entry points. A moved-from box
// holds nothing (null table) and releases nothing.
#pragma once

#include "vrel/alloc/entry_points.h"
#include "vrel/core/any.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/macros.h"
#include "vrel/core/panic/box_me_up.h"
#include "vrel/core/types.h"

#include <new>
#include <type_traits>
#include <utility>

namespace vrel {

class AnyBox {
 public:
  // Takes ownership of `raw`, which must come from `into_raw` or be built the same way.
  static AnyBox from_raw(RawAnyBox raw) noexcept { return AnyBox(raw); }

  // Moves `value` into a new heap block (allocation failure goes to the allocation error handler).
  template <class T>
  static AnyBox make(T value) {
    using V = std::remove_cvref_t<T>;
    void* p = __vrel_alloc(sizeof(V), alignof(V));
    if (VREL_UNLIKELY(p == nullptr)) __vrel_alloc_error_handler(sizeof(V), alignof(V));
    ::new (p) V(std::move(value));
    return AnyBox(RawAnyBox{p, any_table<V>()});
  }

  AnyBox(AnyBox&& o) noexcept : raw_(o.raw_) { o.raw_.table = nullptr; }
  AnyBox& operator=(AnyBox&& o) noexcept {
    if (this != &o) {
      reset();
      raw_ = o.raw_;
      o.raw_.table = nullptr;
    }
    return *this;
  }
  AnyBox(const AnyBox&) = delete;
  AnyBox& operator=(const AnyBox&) = delete;
  ~AnyBox() { reset(); }

  // Gives up ownership.
  RawAnyBox into_raw() && noexcept {
    RawAnyBox r = raw_;
    raw_.table = nullptr;
    return r;
  }

  bool is_empty() const noexcept { return raw_.table == nullptr; }
  AnyRef as_ref() const noexcept { return raw_.as_ref(); }
  TypeId type_id() const noexcept { return raw_.table->type_id(raw_.data); }
  template <class T>
  bool is() const noexcept {
    return raw_.table != nullptr && as_ref().is<T>();
  }
  template <class T>
  const T* downcast_ref() const noexcept {
    return is<T>() ? static_cast<const T*>(raw_.data) : nullptr;
  }
  template <class T>
  T* downcast_mut() noexcept {
    return is<T>() ? static_cast<T*>(raw_.data) : nullptr;
  }

  // Runs the value's drop and frees its block. Usable on the raw form by code that holds one.
  static void release(RawAnyBox raw) {
    raw.table->drop(raw.data);
    if (raw.table->size != 0) __vrel_dealloc(raw.data, raw.table->size, raw.table->align);
  }

 private:
  explicit AnyBox(RawAnyBox raw) noexcept : raw_(raw) {}

  void reset() {
    if (raw_.table != nullptr) {
      RawAnyBox r = raw_;
      raw_.table = nullptr;
      release(r);
    }
  }

  RawAnyBox raw_;
};

// "Any { .. }": the value's type is not known here.
template <>
struct fmt::Debug<AnyBox> {
  static fmt::Result fmt(const AnyBox&, fmt::Formatter& f) { return f.debug_struct("Any").finish_non_exhaustive(); }
};

}  // namespace vrel
