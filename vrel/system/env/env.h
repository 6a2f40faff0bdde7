// The process environment: reading one variable (`var_os`, `var`), listing all (`vars_os`,
// `vars`), setting and removing (`set_var`, `remove_var`). The rest of the module, included
// here: search paths ("vrel/system/env/split_paths.h"), the working, home, temporary and
// executable paths ("vrel/system/env/dirs.h") and the command line ("vrel/system/env/args.h").
//
//   vrel::env::set_var("VREL_MODE", "fast");
//   vrel::Result<vrel::String, vrel::env::VarError> m = vrel::env::var("VREL_MODE");   // Ok("fast")
//
// Every access holds the environment lock (one platform mutex for reads and changes alike) and
// copies what it reads before releasing it: values and listings are snapshots, never views of
// the platform's environment, and these functions are safe to call from any number of threads
// (code that changes the environment without them is not covered). Names and values are
// platform strings; a variable whose value is not UTF-8 is still read whole by `var_os`, and
// reported by `var` as `NotUnicode` with that value.
//
// Panics, at the caller's position (the text after the colon is the error's display, the
// backquoted parts the debug forms of name and value):
//   var_os, var     "failed to get environment variable `\"A\\0\"`: data provided contains a nul byte"
//   set_var         "failed to set environment variable `{name}` to `{value}`: {error}", for a NUL in
//                   either text or a name the platform refuses (empty, or holding "=")
//   remove_var      "failed to remove environment variable `{name}`: {error}"
//   vars (iterating) "called `Result::unwrap()` on an `Err` value: ..." at a name or value that is
//                   not UTF-8 (`vars_os` yields those unchanged)
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/sys/unix/os.h"

#include <utility>

namespace vrel::env {

// Why `var` gave no text: the variable is not set, or its value (kept here) is not UTF-8.
class VREL_API VarError {
 public:
  enum class Kind : u8 { NotPresent, NotUnicode };

  static VarError not_present() noexcept { return VarError(Kind::NotPresent, OsString()); }
  static VarError not_unicode(OsString&& value) noexcept { return VarError(Kind::NotUnicode, std::move(value)); }

  Kind kind() const noexcept { return kind_; }
  // The value that is not UTF-8; nothing for `NotPresent`.
  Option<OsStr> not_unicode_value() const noexcept {
    if (kind_ != Kind::NotUnicode) return None;
    return value_.as_os_str();
  }
  OsString into_value() && noexcept { return std::move(value_); }
  Str description() const noexcept {
    return kind_ == Kind::NotPresent ? Str("environment variable not found")
                                     : Str("environment variable was not valid unicode");
  }

  bool operator==(const VarError& o) const noexcept { return kind_ == o.kind_ && value_ == o.value_; }

 private:
  VarError(Kind k, OsString&& v) noexcept : kind_(k), value_(std::move(v)) {}
  Kind kind_;
  OsString value_;  // empty for NotPresent
};

VREL_API Option<OsString> var_os(OsStr key, Location loc = {});
VREL_API Result<String, VarError> var(OsStr key, Location loc = {});
VREL_API void set_var(OsStr key, OsStr value, Location loc = {});
VREL_API void remove_var(OsStr key, Location loc = {});

// Every variable as (name, value) platform strings, from a snapshot taken when it was made.
class VREL_API VarsOs : public iter::NextRange<VarsOs> {
 public:
  Option<std::pair<OsString, OsString>> next();
  // The pairs not yet handed out.
  usize len() const noexcept { return entries_.len() - pos_; }

 private:
  friend VarsOs vars_os();
  explicit VarsOs(Vec<sys::unix::os::EnvEntry>&& e) noexcept : entries_(std::move(e)), pos_(0) {}
  Vec<sys::unix::os::EnvEntry> entries_;
  usize pos_;
};

// The same snapshot as text: a name or value that is not UTF-8 panics when it is reached.
class VREL_API Vars : public iter::NextRange<Vars> {
 public:
  Option<std::pair<String, String>> next(Location loc = {});
  usize len() const noexcept { return inner_.len(); }

 private:
  friend Vars vars();
  explicit Vars(VarsOs&& inner) noexcept : inner_(std::move(inner)) {}
  VarsOs inner_;
};

VREL_API VarsOs vars_os();
VREL_API Vars vars();

}  // namespace vrel::env

namespace vrel {
// "environment variable not found" / "environment variable was not valid unicode: " and the
// value's byte-string form. Debug: NotPresent, NotUnicode("\xFF").
template <>
struct fmt::Display<env::VarError> {
  VREL_API static fmt::Result fmt(const env::VarError& e, fmt::Formatter& f);
};
template <>
struct fmt::Debug<env::VarError> {
  VREL_API static fmt::Result fmt(const env::VarError& e, fmt::Formatter& f);
};
// VarsOs { .. } and Vars { .. }
template <>
struct fmt::Debug<env::VarsOs> {
  VREL_API static fmt::Result fmt(const env::VarsOs& v, fmt::Formatter& f);
};
template <>
struct fmt::Debug<env::Vars> {
  VREL_API static fmt::Result fmt(const env::Vars& v, fmt::Formatter& f);
};
}  // namespace vrel

#include "vrel/system/env/args.h"
#include "vrel/system/env/dirs.h"
#include "vrel/system/env/split_paths.h"
