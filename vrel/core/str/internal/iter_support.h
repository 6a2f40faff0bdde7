// What the text iterators share: range-for support over a `next()` that returns an `Option`,
// and the `Debug` rendering of a byte sequence as a list of numbers.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"

#include <utility>

namespace vrel::str_internal {

struct RangeEnd {};

// An input cursor that pulls items from an iterator's `next()`. The iterator must outlive the
// loop, which a range-for guarantees for the temporary it iterates.
template <class I>
class RangeCursor {
  using Item = std::remove_cvref_t<decltype(*std::declval<I&>().next())>;

 public:
  explicit RangeCursor(I& it) : it_(&it), cur_(it.next()) {}
  const Item& operator*() const noexcept { return *cur_; }
  RangeCursor& operator++() {
    cur_ = it_->next();
    return *this;
  }
  bool operator==(RangeEnd) const noexcept { return cur_.is_none(); }
  bool operator!=(RangeEnd) const noexcept { return cur_.is_some(); }

 private:
  I* it_;
  Option<Item> cur_;
};

// Base of every iterator with `next()`: gives it `begin()`/`end()` for range-for loops. A loop
// consumes the iterator it runs over.
template <class D>
struct Iterable {
  RangeCursor<D> begin() { return RangeCursor<D>(static_cast<D&>(*this)); }
  RangeEnd end() const noexcept { return {}; }
};

// Bytes rendered by `Debug` as a list of numbers: [104, 105].
struct DebugBytes {
  const u8* ptr;
  usize len;
};

}  // namespace vrel::str_internal

namespace vrel {
template <>
struct fmt::Debug<str_internal::DebugBytes> {
  VREL_API static fmt::Result fmt(const str_internal::DebugBytes& b, fmt::Formatter& f);
};
}  // namespace vrel
