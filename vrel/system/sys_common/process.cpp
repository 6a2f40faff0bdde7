/*
 * Records edits to an environment and turns them into "KEY=value" C strings for a new process.
 * Edits gather in a map where an entry without a value means removal; `capture_if_changed` lays
 * them over the current environment, or over an empty one after `clear`, and `capture_env` encodes
 * the result.
 */
#include "vrel/system/sys_common/process.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/pair.h"
#include "vrel/system/env/env.h"

namespace vrel::sys_common::process {

namespace {
using Change = std::pair<OsStr, Option<OsStr>>;

// The pair views the map's own strings, so it must not outlive them. An empty second half marks a
// removal.
Option<Change> change_of(Option<collections::KeyValue<OsString, const Option<OsString>>> kv) noexcept {
  if (kv.is_none()) return None;
  const Option<OsString>& v = kv->value();
  return Change(kv->key().as_os_str(), v.is_some() ? Option<OsStr>(v->as_os_str()) : Option<OsStr>());
}
}  // namespace

Option<Change> CommandEnvs::next() noexcept { return change_of(it_.next()); }
Option<Change> CommandEnvs::next_back() noexcept { return change_of(it_.next_back()); }

void CommandEnv::maybe_saw_path(OsStr key) noexcept {
  // Once set, the flag stays set: removing PATH counts as well as setting it, and `clear` does not
  // reset it.
  if (!saw_path_ && key == OsStr("PATH")) saw_path_ = true;
}

void CommandEnv::set(OsStr key, OsStr value) {
  maybe_saw_path(key);
  vars_.insert(key.to_os_string(), Option<OsString>(value.to_os_string()));
}

void CommandEnv::remove(OsStr key) {
  maybe_saw_path(key);
  // Starting from nothing, a removal is only the absence of an entry.
  if (clear_) {
    (void)vars_.remove(key);
  } else {
    // The valueless entry must be kept, since it is what later deletes the inherited variable.
    vars_.insert(key.to_os_string(), Option<OsString>());
  }
}

void CommandEnv::clear() noexcept {
  clear_ = true;
  // Earlier edits go too, so only values set after this call reach the result.
  vars_.clear();
}

Option<CommandEnv::Captured> CommandEnv::capture_if_changed() const {
  if (is_unchanged()) return None;
  Captured result;
  if (!clear_)
    for (std::pair<OsString, OsString> kv : env::vars_os()) result.insert(std::move(kv.first), std::move(kv.second));
  // With A=1 and B=2 inherited, setting A to 3 and removing B leaves just A=3.
  for (auto [k, v] : vars_) {
    if (v.is_some())
      result.insert(k.clone(), v->clone());
    else
      (void)result.remove(k.as_os_str());
  }
  return result;
}

Option<sys::unix::process::CStringArray> capture_env(const CommandEnv& env, bool& saw_nul) {
  Option<CommandEnv::Captured> vars = env.capture_if_changed();
  if (vars.is_none()) return None;
  sys::unix::process::CStringArray result = sys::unix::process::CStringArray::with_capacity(vars->len());
  for (auto [k, v] : *vars) {
    // (Room for the NUL as well, so that making the C string does not grow the block.)
    Vec<u8> entry = Vec<u8>::with_capacity(k.len() + 1 + v.len() + 1);
    entry.extend_from_slice(k.as_bytes());
    entry.push('=');
    entry.extend_from_slice(v.as_bytes());
    Result<CString, NulError> c = CString::new_(std::move(entry));
    // A NUL inside a key or value makes the conversion fail; that entry is left out and the flag
    // raised, while the rest are still encoded. The flag is never lowered here, so the caller must
    // initialise it.
    if (c.is_ok())
      result.push(std::move(c).unwrap_unchecked());
    else
      saw_nul = true;
  }
  return result;
}

}  // namespace vrel::sys_common::process

namespace vrel {

fmt::Result fmt::Debug<sys_common::process::CommandEnv>::fmt(const sys_common::process::CommandEnv& e,
                                                             fmt::Formatter& f) {
  const bool clear = e.is_clear(), saw_path = e.saw_path();
  return f.debug_struct("CommandEnv").field("clear", clear).field("saw_path", saw_path).field("vars", e.vars()).finish();
}

fmt::Result fmt::Debug<sys_common::process::CommandEnvs>::fmt(const sys_common::process::CommandEnvs& e,
                                                              fmt::Formatter& f) {
  fmt::DebugList l = f.debug_list();
  // Iterating a copy leaves the caller's position unmoved, so only the changes still to come are
  // listed.
  sys_common::process::CommandEnvs it = e;
  for (auto c = it.next(); c.is_some(); c = it.next()) l.entry(*c);
  return l.finish();
}

}  // namespace vrel
