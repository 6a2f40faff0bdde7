// `SizeHint`: what an iterator knows about how many items it still yields: at least `lower`,
// and at most `upper` when that is known.
//
//   vrel::char_::to_uppercase(U'ß').size_hint();   // {2, Some(2)}
#pragma once

#include "vrel/core/option.h"
#include "vrel/core/types.h"

namespace vrel::unicode {

struct SizeHint {
  usize lower;
  Option<usize> upper;

  static constexpr SizeHint exact(usize n) noexcept { return {n, Some(n)}; }
  constexpr bool operator==(const SizeHint& o) const noexcept { return lower == o.lower && upper == o.upper; }
};

// Lets an iterator with `Option<T> next()` drive a range-for loop: its `begin()` returns
// `IterCursor(this)`, its `end()` an `IterEnd`. The loop consumes the iterator it runs over.
struct IterEnd {};

template <class It, class T>
class IterCursor {
 public:
  explicit constexpr IterCursor(It* it) noexcept : it_(it), cur_(it->next()) {}
  constexpr const T& operator*() const noexcept { return *cur_; }
  constexpr IterCursor& operator++() noexcept {
    cur_ = it_->next();
    return *this;
  }
  constexpr bool operator==(IterEnd) const noexcept { return cur_.is_none(); }

 private:
  It* it_;
  Option<T> cur_;
};

}  // namespace vrel::unicode
