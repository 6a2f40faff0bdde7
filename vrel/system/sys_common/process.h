// `CommandEnv`: the changes a command makes to the environment its child starts with (set,
// remove, start from nothing), kept in key order; `CommandEnvs` lists them; `capture_env`
// turns them into the child's environment array.
//
//   vrel::sys_common::process::CommandEnv e;   e.set("LANG", "C");   e.remove("TZ");
//   bool saw_nul = false;   auto envp = vrel::sys_common::process::capture_env(e, saw_nul);
//
// Keys are platform strings compared byte by byte (case matters); each key holds its last
// change only. With no change at all the child inherits the environment as it is at spawn
// time, and nothing is copied. Otherwise the current environment (unless cleared) is read
// under the environment lock, the changes are applied, and each pair becomes "key=value" in a
// `CString`; a pair holding a NUL byte is left out and reported through `saw_nul`.
//
// Debug: CommandEnv { clear: false, saw_path: true, vars: {"PATH": Some("/bin"), "TZ": None} }.
#pragma once

#include "vrel/alloc/collections/btree/map.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/iter/next_range.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/sys/unix/process/command.h"

#include <utility>

namespace vrel::sys_common::process {

// Each change in key order: (key, the new value, or nothing for a removal).
class VREL_API CommandEnvs : public iter::NextRange<CommandEnvs> {
  using Iter = collections::BTreeMap<OsString, Option<OsString>>::Iter;

 public:
  explicit CommandEnvs(Iter it) noexcept : it_(it) {}
  Option<std::pair<OsStr, Option<OsStr>>> next() noexcept;
  Option<std::pair<OsStr, Option<OsStr>>> next_back() noexcept;
  usize len() const noexcept { return it_.len(); }
  bool is_empty() const noexcept { return it_.len() == 0; }

 private:
  Iter it_;
};

class VREL_API CommandEnv {
 public:
  using Vars = collections::BTreeMap<OsString, Option<OsString>>;
  using Captured = collections::BTreeMap<OsString, OsString>;

  CommandEnv() noexcept = default;

  void set(OsStr key, OsStr value);
  void remove(OsStr key);
  // Start from an empty environment: earlier changes are forgotten.
  void clear() noexcept;

  // The child's whole environment, or nothing when it inherits the current one unchanged.
  Option<Captured> capture_if_changed() const;
  // PATH was set or removed, or everything was cleared: the child's PATH may differ.
  bool have_changed_path() const noexcept { return saw_path_ || clear_; }
  bool is_unchanged() const noexcept { return !clear_ && vars_.is_empty(); }

  CommandEnvs iter() const noexcept { return CommandEnvs(vars_.iter()); }
  bool is_clear() const noexcept { return clear_; }
  bool saw_path() const noexcept { return saw_path_; }
  const Vars& vars() const noexcept { return vars_; }

 private:
  void maybe_saw_path(OsStr key) noexcept;

  Vars vars_;
  bool clear_ = false;
  bool saw_path_ = false;
};

// The child's environment array, or nothing when it inherits the current environment. A pair
// holding a NUL byte is left out and sets `saw_nul`.
VREL_API Option<sys::unix::process::CStringArray> capture_env(const CommandEnv& env, bool& saw_nul);

}  // namespace vrel::sys_common::process

namespace vrel {
template <>
struct fmt::Debug<sys_common::process::CommandEnv> {
  VREL_API static fmt::Result fmt(const sys_common::process::CommandEnv& e, fmt::Formatter& f);
};
// The remaining changes as a list of (key, value) pairs.
template <>
struct fmt::Debug<sys_common::process::CommandEnvs> {
  VREL_API static fmt::Result fmt(const sys_common::process::CommandEnvs& e, fmt::Formatter& f);
};
}  // namespace vrel
