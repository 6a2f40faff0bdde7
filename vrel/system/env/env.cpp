/*
 * Puts the caller-facing behaviour on top of the platform's environment calls. Lookups run in
 * layers: `var` calls `var_os` and then checks the text, and `Vars` does the same over `VarsOs`.
 * Platform failures go to the cold panic helpers with the caller's location, while an unset
 * variable or non-UTF-8 text in `var` comes back as a `VarError`.
 */
#include "vrel/system/env/env.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/panicking.h"
#include "vrel/system/io/error.h"

namespace vrel::env {

namespace env_internal {

[[noreturn]] VREL_COLD void get_failed(OsStr key, const io::Error& e, const Location& loc) {
  fmt::with_args<"failed to get environment variable `{:?}`: {}">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, key, e);
  // The panic is raised inside the callback, so nothing in the call itself shows that control
  // stops there; this line tells the compiler so.
  __builtin_unreachable();
}

[[noreturn]] VREL_COLD void set_failed(OsStr key, OsStr value, const io::Error& e, const Location& loc) {
  fmt::with_args<"failed to set environment variable `{:?}` to `{:?}`: {}">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, key, value, e);
  __builtin_unreachable();
}

[[noreturn]] VREL_COLD void remove_failed(OsStr key, const io::Error& e, const Location& loc) {
  fmt::with_args<"failed to remove environment variable `{:?}`: {}">(
      [&](const fmt::Arguments& a) { panicking::panic_fmt(a, loc); }, key, e);
  __builtin_unreachable();
}

}  // namespace env_internal

Option<OsString> var_os(OsStr key, Location loc) {
  io::Result<Option<OsString>> r = sys::unix::os::getenv(key);
  // An unset variable arrives as a success holding nothing, so only a failed lookup, such as a key
  // with a NUL, panics.
  if (VREL_UNLIKELY(r.is_err())) env_internal::get_failed(key, r.unwrap_err_unchecked(), loc);
  // Needs no check because `get_failed` does not return.
  return std::move(r).unwrap_unchecked();
}

Result<String, VarError> var(OsStr key, Location loc) {
  Option<OsString> v = var_os(key, loc);
  if (v.is_none()) return Err(VarError::not_present());
  Result<String, OsString> s = std::move(*v).into_string();
  // A failed conversion gives the original string back, and it moves into the error, so the caller
  // can still recover the value.
  if (s.is_err()) return Err(VarError::not_unicode(std::move(s).unwrap_err_unchecked()));
  return Ok(std::move(s).unwrap_unchecked());
}

void set_var(OsStr key, OsStr value, Location loc) {
  io::Result<Unit> r = sys::unix::os::setenv(key, value);
  if (VREL_UNLIKELY(r.is_err())) env_internal::set_failed(key, value, r.unwrap_err_unchecked(), loc);
}

void remove_var(OsStr key, Location loc) {
  io::Result<Unit> r = sys::unix::os::unsetenv(key);
  if (VREL_UNLIKELY(r.is_err())) env_internal::remove_failed(key, r.unwrap_err_unchecked(), loc);
}

VarsOs vars_os() { return VarsOs(sys::unix::os::env()); }
Vars vars() { return Vars(vars_os()); }

Option<std::pair<OsString, OsString>> VarsOs::next() {
  if (pos_ == entries_.len()) return None;
  // The strings are moved out of the entry, which is not read again because `pos_` has already
  // passed it.
  sys::unix::os::EnvEntry& e = entries_[pos_++];
  return std::pair<OsString, OsString>(std::move(e.name), std::move(e.value));
}

Option<std::pair<String, String>> Vars::next(Location loc) {
  Option<std::pair<OsString, OsString>> p = inner_.next();
  if (p.is_none()) return None;
  // The pair has already left `inner_`, so a panic here or on the value consumes it. The name is
  // converted first and is the one reported when both are not UTF-8.
  String name = std::move(p->first).into_string().unwrap(loc);
  String value = std::move(p->second).into_string().unwrap(loc);
  return std::pair<String, String>(std::move(name), std::move(value));
}

}  // namespace vrel::env

namespace vrel {

fmt::Result fmt::Display<env::VarError>::fmt(const env::VarError& e, fmt::Formatter& f) {
  if (e.kind() == env::VarError::Kind::NotPresent) return f.pad("environment variable not found");
  // Reading the option unchecked relies on the kind test above: a value is present exactly when
  // the kind is `NotUnicode`.
  return fmt::write<"environment variable was not valid unicode: {:?}">(f.sink(), *e.not_unicode_value());
}
fmt::Result fmt::Debug<env::VarError>::fmt(const env::VarError& e, fmt::Formatter& f) {
  if (e.kind() == env::VarError::Kind::NotPresent) return f.write_str("NotPresent");
  const OsStr v = *e.not_unicode_value();
  return f.debug_tuple("NotUnicode").field(v).finish();
}
fmt::Result fmt::Debug<env::VarsOs>::fmt(const env::VarsOs&, fmt::Formatter& f) {
  // Leaves the entries out, so debug output does not reveal variable names or values.
  return f.debug_struct("VarsOs").finish_non_exhaustive();
}
fmt::Result fmt::Debug<env::Vars>::fmt(const env::Vars&, fmt::Formatter& f) {
  return f.debug_struct("Vars").finish_non_exhaustive();
}

}  // namespace vrel
