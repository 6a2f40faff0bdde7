/*
 * Splits a search path lazily from either end and builds one up piece by piece. Both directions
 * shrink the same `rest_` view, so mixed calls yield each piece once, and `done_` is what ends the
 * iteration.
 */
#include "vrel/system/env/split_paths.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/memchr.h"

namespace vrel::env {

using sys::unix::os::PATH_SEPARATOR;

Option<PathBuf> SplitPaths::next() {
  if (done_) return None;
  Option<usize> sep = memchr::memchr(PATH_SEPARATOR, rest_);
  Slice<u8> piece = rest_;
  if (sep.is_none()) {
    // The last piece is all that remains, possibly empty. An empty `rest_` cannot signal the end:
    // after "a" is taken from "a:", one empty piece is still due.
    done_ = true;
  } else {
    piece = rest_.slice_unchecked(0, *sep);
    rest_ = rest_.slice_unchecked(*sep + 1, rest_.len());
  }
  return PathBuf::from(Path::from_bytes(piece));
}

Option<PathBuf> SplitPaths::next_back() {
  if (done_) return None;
  Option<usize> sep = memchr::memrchr(PATH_SEPARATOR, rest_);
  Slice<u8> piece = rest_;
  if (sep.is_none()) {
    done_ = true;
  } else {
    piece = rest_.slice_unchecked(*sep + 1, rest_.len());
    // Drops the separator too: "a:b:c" yields "c" and leaves "a:b".
    rest_ = rest_.slice_unchecked(0, *sep);
  }
  return PathBuf::from(Path::from_bytes(piece));
}

bool env_internal::Joiner::add(OsStr piece) {
  if (memchr::memchr(PATH_SEPARATOR, piece.as_bytes()).is_some()) return false;
  // Tests the flag, not whether `bytes_` is empty, so that "" followed by "a" joins to ":a" and
  // keeps its empty first piece.
  if (!first_) bytes_.push(PATH_SEPARATOR);
  first_ = false;
  bytes_.extend_from_slice(piece.as_bytes());
  return true;
}

}  // namespace vrel::env

namespace vrel {

fmt::Result fmt::Debug<env::SplitPaths>::fmt(const env::SplitPaths&, fmt::Formatter& f) {
  return f.debug_struct("SplitPaths").finish_non_exhaustive();
}
fmt::Result fmt::Display<env::JoinPathsError>::fmt(const env::JoinPathsError&, fmt::Formatter& f) {
  return fmt::write<"path segment contains separator `{}`">(f.sink(), static_cast<char32_t>(sys::unix::os::PATH_SEPARATOR));
}
fmt::Result fmt::Debug<env::JoinPathsError>::fmt(const env::JoinPathsError& e, fmt::Formatter& f) {
  return f.debug_struct("JoinPathsError").field("inner", e.inner).finish();
}

}  // namespace vrel
