// Search paths (PATH and the like): `split_paths` cuts a text at every ":" into paths,
// `join_paths` puts paths together with ":" between them.
//
//   for (vrel::PathBuf dir : vrel::env::split_paths(*vrel::env::var_os("PATH"))) ...;
//   vrel::env::join_paths({vrel::OsStr("/bin"), vrel::OsStr("/usr/bin")});   // Ok("/bin:/usr/bin")
//
// Every piece counts, empty ones included: "a::b" is "a", "" and "b", and the empty text is one
// empty path. `SplitPaths` views the text it cuts, which must outlive it; it yields from both
// ends. `join_paths` takes any sequence of platform strings, paths or texts and fails with
// `JoinPathsError` ("path segment contains separator `:`") when a piece holds ":", since the
// result could not be split back. Nothing here blocks or panics.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/path/path.h"
#include "vrel/system/sys/unix/os.h"

#include <concepts>
#include <initializer_list>
#include <utility>

namespace vrel::env {

class VREL_API SplitPaths : public iter::NextRange<SplitPaths> {
 public:
  Option<PathBuf> next();
  Option<PathBuf> next_back();

 private:
  friend SplitPaths split_paths(OsStr unparsed) noexcept;
  explicit SplitPaths(Slice<u8> text) noexcept : rest_(text), done_(false) {}
  Slice<u8> rest_;  // the pieces not yet taken
  bool done_;
};

inline SplitPaths split_paths(OsStr unparsed) noexcept { return SplitPaths(unparsed.as_bytes()); }

// A piece held the separator.
struct JoinPathsError {
  sys::unix::os::JoinPathsError inner;
  static constexpr Str description() noexcept { return "failed to join paths"; }
  constexpr bool operator==(const JoinPathsError&) const noexcept = default;
};

namespace env_internal {

// The pieces joined so far.
class VREL_API Joiner {
 public:
  // False, and nothing added, when `piece` holds the separator.
  bool add(OsStr piece);
  OsString finish() && noexcept { return OsString::from_vec(std::move(bytes_)); }

 private:
  Vec<u8> bytes_;
  bool first_ = true;
};

template <class T>
OsStr piece_of(const T& x) {
  if constexpr (std::convertible_to<const T&, OsStr>) {
    return OsStr(x);
  } else {
    return x.as_os_str();
  }
}

}  // namespace env_internal

template <class R>
Result<OsString, JoinPathsError> join_paths(R&& pieces) {
  env_internal::Joiner j;
  for (auto&& p : pieces)
    if (!j.add(env_internal::piece_of(p))) return Err(JoinPathsError{});
  return Ok(std::move(j).finish());
}
inline Result<OsString, JoinPathsError> join_paths(std::initializer_list<OsStr> pieces) {
  return join_paths<std::initializer_list<OsStr>&>(pieces);
}

}  // namespace vrel::env

namespace vrel {
// SplitPaths { .. }
template <>
struct fmt::Debug<env::SplitPaths> {
  VREL_API static fmt::Result fmt(const env::SplitPaths& s, fmt::Formatter& f);
};
// "path segment contains separator `:`"; Debug JoinPathsError { inner: JoinPathsError }.
template <>
struct fmt::Display<env::JoinPathsError> {
  VREL_API static fmt::Result fmt(const env::JoinPathsError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<env::JoinPathsError> {
  VREL_API static fmt::Result fmt(const env::JoinPathsError& e, fmt::Formatter& f);
};
}  // namespace vrel
