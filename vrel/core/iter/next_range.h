// Range-for over the library's pull iterators: anything whose `next()` returns an `Option`.
//
//   struct Countdown : vrel::iter::NextRange<Countdown> { vrel::Option<int> next(); };
//   for (int x : Countdown{...}) use(x);
//
// Deriving from `NextRange<Self>` gives an iterator `begin()`/`end()`; the loop pulls items
// from `next()` one at a time and consumes the iterator it runs over, so an iterator that must
// be used again afterwards is looped over as a copy. Each item lives in the cursor until the
// next step: take a copy to keep it.
#pragma once

#include "vrel/core/option.h"

#include <type_traits>
#include <utility>

namespace vrel::iter {

struct RangeEnd {};

template <class I>
class RangeCursor {
 public:
  using Item = std::remove_cvref_t<decltype(*std::declval<I&>().next())>;

  explicit RangeCursor(I& it) : it_(&it), cur_(it.next()) {}
  const Item& operator*() const noexcept { return *cur_; }
  Item& operator*() noexcept { return *cur_; }
  RangeCursor& operator++() {
    cur_ = it_->next();
    return *this;
  }
  bool operator==(RangeEnd) const noexcept { return cur_.is_none(); }

 private:
  I* it_;
  Option<Item> cur_;
};

template <class D>
struct NextRange {
  RangeCursor<D> begin() { return RangeCursor<D>(static_cast<D&>(*this)); }
  RangeEnd end() const noexcept { return {}; }
};

}  // namespace vrel::iter
