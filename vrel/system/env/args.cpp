/*
 * Both iterators consume one vector through two indices: `next` raises `front_`, `next_back`
 * lowers `back_`, and both ends stop when the indices meet. `Args` leaves that work to `ArgsOs`
 * and adds only the conversion to text.
 */
#include "vrel/system/env/args.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/system/sys/unix/args.h"

namespace vrel::env {

ArgsOs args_os() { return ArgsOs(sys::unix::args::args()); }
Args args() { return Args(args_os()); }

Option<OsString> ArgsOs::next() {
  if (front_ == back_) return None;
  return std::move(items_[front_++]);
}

Option<OsString> ArgsOs::next_back() {
  if (front_ == back_) return None;
  // `back_` is one past the last argument, so it drops first: with three left from index 0, this
  // yields index 2.
  return std::move(items_[--back_]);
}

Option<String> Args::next(Location loc) {
  Option<OsString> a = inner_.next();
  if (a.is_none()) return None;
  return std::move(*a).into_string().unwrap(loc);
}

Option<String> Args::next_back(Location loc) {
  Option<OsString> a = inner_.next_back();
  if (a.is_none()) return None;
  return std::move(*a).into_string().unwrap(loc);
}

}  // namespace vrel::env

namespace vrel {

fmt::Result fmt::Debug<env::ArgsOs>::fmt(const env::ArgsOs& a, fmt::Formatter& f) {
  const Slice<OsString> rest = a.as_slice();
  return f.debug_struct("ArgsOs").field("inner", rest).finish();
}
fmt::Result fmt::Debug<env::Args>::fmt(const env::Args& a, fmt::Formatter& f) {
  const Slice<OsString> rest = a.as_slice();
  return f.debug_struct("Args").field("inner", rest).finish();
}

}  // namespace vrel
