// The command line: `args_os` (the arguments as platform strings) and `args` (as text).
//
//   vrel::env::ArgsOs a = vrel::env::args_os();   a.len();   a.next();   // first: the program's name
//   for (vrel::String s : vrel::env::args()) ...;                        // panics at a non-UTF-8 one
//
// Both iterate over a copy of the command line taken when they were made, from either end
// (`next`, `next_back`), and know how many arguments remain (`len`). `args` yields each
// argument as a `String`; one that is not UTF-8 panics, when it is reached and not before,
// with "called `Result::unwrap()` on an `Err` value: " and the argument's byte-string form
// (`args_os` yields it unchanged). Reading the command line takes no lock and does not block.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"

#include <utility>

namespace vrel::env {

class VREL_API ArgsOs : public iter::NextRange<ArgsOs> {
 public:
  Option<OsString> next();
  Option<OsString> next_back();
  usize len() const noexcept { return back_ - front_; }
  bool is_empty() const noexcept { return back_ == front_; }
  // The arguments not yet handed out.
  Slice<OsString> as_slice() const noexcept { return items_.as_slice().slice_unchecked(front_, back_); }

 private:
  friend ArgsOs args_os();
  explicit ArgsOs(Vec<OsString>&& items) noexcept : items_(std::move(items)), front_(0), back_(items_.len()) {}
  Vec<OsString> items_;
  usize front_;  // [front_, back_) not yet handed out
  usize back_;
};

class VREL_API Args : public iter::NextRange<Args> {
 public:
  Option<String> next(Location loc = {});
  Option<String> next_back(Location loc = {});
  usize len() const noexcept { return inner_.len(); }
  bool is_empty() const noexcept { return inner_.is_empty(); }
  Slice<OsString> as_slice() const noexcept { return inner_.as_slice(); }

 private:
  friend Args args();
  explicit Args(ArgsOs&& inner) noexcept : inner_(std::move(inner)) {}
  ArgsOs inner_;
};

VREL_API ArgsOs args_os();
VREL_API Args args();

}  // namespace vrel::env

namespace vrel {
// Args { inner: ["prog", "x"] } and ArgsOs { inner: [...] }: the arguments not yet handed out.
template <>
struct fmt::Debug<env::ArgsOs> {
  VREL_API static fmt::Result fmt(const env::ArgsOs& a, fmt::Formatter& f);
};
template <>
struct fmt::Debug<env::Args> {
  VREL_API static fmt::Result fmt(const env::Args& a, fmt::Formatter& f);
};
}  // namespace vrel
