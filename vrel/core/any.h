// Type identity and borrowed "any" values: how a panic payload or other type-erased value is
// seen without knowing its type.
//
//   vrel::AnyRef a = vrel::AnyRef::of(payload);
//   if (const vrel::Str* s = a.downcast_ref<vrel::Str>()) use(*s);
//
// A `TypeId` is a 64-bit hash of the type's name as the compiler spells it, so it is the same in
// the library and in every program built by the same compiler. An `AnyTable` is an interface
// table in the library's common layout: drop, size and alignment first, then the operations in
// slot order (here one: the type's identity).
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel {

struct TypeId {
  u64 hash;
  constexpr bool operator==(const TypeId&) const = default;
};

namespace any_internal {
template <class T>
constexpr Str raw_name() noexcept {
  return Str(__PRETTY_FUNCTION__);
}
// The spelling of T inside the function signature above: after "T = ", up to ']' or ';'.
template <class T>
constexpr Str type_name() noexcept {
  Str full = raw_name<T>();
  usize start = 0, end = full.len();
  for (usize i = 0; i + 4 <= full.len(); ++i) {
    if (full.byte(i) == 'T' && full.byte(i + 1) == ' ' && full.byte(i + 2) == '=' && full.byte(i + 3) == ' ') {
      start = i + 4;
      break;
    }
  }
  for (usize i = full.len(); i > start; --i) {
    if (full.byte(i - 1) == ']') {
      end = i - 1;
      break;
    }
  }
  for (usize i = start; i < end; ++i) {
    if (full.byte(i) == ';') {
      end = i;
      break;
    }
  }
  return full.slice_unchecked(start, end);
}
constexpr u64 fnv1a(Str s) noexcept {
  u64 h = 0xcbf29ce484222325ULL;
  for (usize i = 0; i < s.len(); ++i) {
    h ^= s.byte(i);
    h *= 0x100000001b3ULL;
  }
  return h;
}
}  // namespace any_internal

template <class T>
constexpr TypeId type_id() noexcept {
  return TypeId{any_internal::fnv1a(any_internal::type_name<T>())};
}
template <class T>
constexpr Str type_name() noexcept {
  return any_internal::type_name<T>();
}

// The interface table of an "any" value.
struct AnyTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  TypeId (*type_id)(const void* data);
};

namespace any_internal {
template <class T>
void drop_erased(void* p) {
  static_cast<T*>(p)->~T();
}
template <class T>
TypeId type_id_erased(const void*) {
  return vrel::type_id<T>();
}
template <class T>
inline constexpr AnyTable TABLE = {&drop_erased<T>, sizeof(T), alignof(T), &type_id_erased<T>};
}  // namespace any_internal

template <class T>
constexpr const AnyTable* any_table() noexcept {
  return &any_internal::TABLE<T>;
}

// A borrowed value of some type, with its table.
struct AnyRef {
  const void* data;
  const AnyTable* table;

  template <class T>
  static AnyRef of(const T& v) noexcept {
    return AnyRef{&v, any_table<T>()};
  }
  TypeId type_id() const noexcept { return table->type_id(data); }
  template <class T>
  bool is() const noexcept {
    return type_id() == vrel::type_id<T>();
  }
  template <class T>
  const T* downcast_ref() const noexcept {
    return is<T>() ? static_cast<const T*>(data) : nullptr;
  }
};

}  // namespace vrel
