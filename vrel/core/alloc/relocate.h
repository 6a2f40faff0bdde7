// Trivial relocation: whether a value of a type may be moved to a new address by copying its
// bytes, with no move constructor run at the new place and no destructor at the old one.
//
//   struct Handle { int* p; using trivially_relocatable = void; };   // opts in
//   static_assert(vrel::TRIVIALLY_RELOCATABLE<vrel::Vec<std::string>>);
//
// Growable buffers reallocate their block in place of allocate-copy-free, which moves the
// elements bytewise; they do so only for trivially relocatable element types and move the
// others one by one. Every trivially copyable type qualifies; an owning type qualifies when
// nothing points into it (the library's buffers, boxes and counted pointers declare it with the
// member type `trivially_relocatable`). A type that keeps pointers into itself must not.
#pragma once

#include <type_traits>

namespace vrel {

template <class T>
struct IsTriviallyRelocatable
    : std::bool_constant<std::is_trivially_copyable_v<T> || requires { typename T::trivially_relocatable; }> {};

template <class T>
inline constexpr bool TRIVIALLY_RELOCATABLE = IsTriviallyRelocatable<std::remove_cv_t<T>>::value;

}  // namespace vrel
