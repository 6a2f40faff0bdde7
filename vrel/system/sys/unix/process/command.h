// The platform part of a command: the program, its argument list and the pointer array handed
// to the exec call, the working directory, identities, pre-exec hooks and stream settings; the
// stream settings (`Stdio`) and what each becomes in the child (`ChildStdio`); the
// null-terminated string arrays handed to the platform (`CStringArray`).
//
//   vrel::sys::unix::process::Command c("/bin/sh");   c.arg("-c");   c.arg("echo hi");
//   auto [ours, theirs] = VREL_TRY(c.setup_io(vrel::sys::unix::process::Stdio::Kind::MakePipe, false));
//
// Texts are kept as `CString`s: a name, argument or directory holding a NUL byte is stored as
// "<string-with-nul>" and sets `saw_nul`, which makes spawning fail before anything starts.
// `argv` always holds one pointer per argument and then a null pointer, pointing into the
// argument strings (their heap blocks never move), so it is valid for as long as the command
// is. Stream settings own their descriptors; `setup_io` opens what the child needs (pipes and
// "/dev/null", all close-on-exec) and closes everything it made if any step fails.
//
// Pre-exec hooks run in the child between `fork` and the exec call: they must call only
// async-signal-safe functions, allocate nothing and take no lock (another thread of the
// parent may have held it at the fork), and must not touch the environment through the
// library (the parent holds its lock across the fork). A hook that panics ends the child
// with SIGABRT.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/ffi/os_str.h"
#include "vrel/system/io/error.h"
#include "vrel/system/sys/unix/fd.h"
#include "vrel/system/sys/unix/process/pipe.h"

#include <type_traits>
#include <utility>

namespace vrel::sys::unix::process {

// ---- strings for the platform ---------------------------------------------------------------

// `CString`s and a pointer array over them that ends in a null pointer (an `argv` or `envp`).
class VREL_API CStringArray {
 public:
  CStringArray() { ptrs_.push(nullptr); }
  static CStringArray with_capacity(usize n);

  void push(CString&& item);
  usize len() const noexcept { return items_.len(); }
  Slice<CString> items() const noexcept { return items_.as_slice(); }
  // The pointer array, valid until the next `push`.
  char* const* as_ptr() const noexcept { return const_cast<char* const*>(ptrs_.as_ptr()); }

 private:
  Vec<CString> items_;
  Vec<const char*> ptrs_;
};

// ---- stream settings ------------------------------------------------------------------------

// What a child's descriptor becomes, as the parent hands it over.
class VREL_API ChildStdio {
 public:
  enum class Kind : u8 {
    Inherit,   // the child keeps the parent's descriptor
    Explicit,  // a descriptor number that the parent keeps owning
    Owned,     // a descriptor made for the child, closed in the parent after spawning
  };

  static ChildStdio inherit() noexcept { return ChildStdio(Kind::Inherit, -1, None); }
  static ChildStdio explicit_(i32 fd) noexcept { return ChildStdio(Kind::Explicit, fd, None); }
  static ChildStdio owned(FileDesc&& fd) noexcept {
    const i32 n = fd.raw();
    return ChildStdio(Kind::Owned, n, Option<FileDesc>(std::move(fd)));
  }

  Kind kind() const noexcept { return kind_; }
  // The descriptor to put in place in the child, unless it inherits.
  Option<i32> fd() const noexcept {
    if (kind_ == Kind::Inherit) return None;
    return fd_;
  }

 private:
  ChildStdio(Kind k, i32 fd, Option<FileDesc>&& owned) noexcept : kind_(k), fd_(fd), owned_(std::move(owned)) {}
  Kind kind_;
  i32 fd_;
  Option<FileDesc> owned_;  // for Owned
};

struct ChildPipes {
  ChildStdio stdin;
  ChildStdio stdout;
  ChildStdio stderr;
};

// The parent's ends of the pipes made for the child.
struct StdioPipes {
  Option<AnonPipe> stdin;
  Option<AnonPipe> stdout;
  Option<AnonPipe> stderr;
};

// What one of the child's standard streams is connected to.
class VREL_API Stdio {
 public:
  enum class Kind : u8 { Inherit, Null, MakePipe, Fd };

  static Stdio inherit() noexcept { return Stdio(Kind::Inherit); }
  static Stdio null() noexcept { return Stdio(Kind::Null); }
  static Stdio make_pipe() noexcept { return Stdio(Kind::MakePipe); }
  static Stdio fd(FileDesc&& fd) noexcept { return Stdio(std::move(fd)); }

  Kind kind() const noexcept { return kind_; }

  // The child's side (standard input reads when `readable`) and the parent's end, if a pipe.
  struct ToChild {
    ChildStdio theirs;
    Option<AnonPipe> ours;
  };
  io::Result<ToChild> to_child_stdio(bool readable) const;

 private:
  explicit Stdio(Kind k) noexcept : kind_(k) {}
  explicit Stdio(FileDesc&& fd) noexcept : kind_(Kind::Fd), fd_(std::move(fd)) {}
  Kind kind_;
  Option<FileDesc> fd_;  // for Fd
};

// ---- pre-exec hooks -------------------------------------------------------------------------

// The table of a pre-exec hook: the common head (drop, size, alignment), then `call`.
struct PreExecTable {
  void (*drop)(void* data);
  usize size;
  usize align;
  io::Result<Unit> (*call)(void* data);
};
using PreExecHook = BoxDyn<PreExecTable>;

}  // namespace vrel::sys::unix::process

namespace vrel::sys::unix::unix_internal {
template <class F>
void pre_exec_drop(void* p) {
  static_cast<F*>(p)->~F();
}
template <class F>
io::Result<Unit> pre_exec_call(void* p) {
  return (*static_cast<F*>(p))();
}
template <class F>
inline constexpr process::PreExecTable PRE_EXEC_TABLE = {&pre_exec_drop<F>, sizeof(F), alignof(F), &pre_exec_call<F>};
}  // namespace vrel::sys::unix::unix_internal

namespace vrel::sys::unix::process {

// A hook from any callable returning `io::Result<Unit>`.
template <class F>
PreExecHook make_pre_exec_hook(F f) {
  static_assert(std::is_same_v<std::invoke_result_t<F&>, io::Result<Unit>>,
                "a pre-exec hook returns io::Result<Unit>");
  return PreExecHook::from(Box<F>::make(std::move(f)), &unix_internal::PRE_EXEC_TABLE<F>);
}

// ---- the command ----------------------------------------------------------------------------

class VREL_API Command {
 public:
  explicit Command(OsStr program);
  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept = default;

  // Argument zero, the name the program sees as its own.
  void set_arg_0(OsStr arg);
  void arg(OsStr arg);
  void cwd(OsStr dir);
  void set_uid(u32 id) noexcept { uid_ = id; }
  void set_gid(u32 id) noexcept { gid_ = id; }
  void set_groups(Slice<u32> groups) { groups_ = Vec<u32>::from_slice(groups); }
  void pre_exec(PreExecHook&& hook) { closures_.push(std::move(hook)); }
  void stdin(Stdio&& s) { stdin_ = std::move(s); }
  void stdout(Stdio&& s) { stdout_ = std::move(s); }
  void stderr(Stdio&& s) { stderr_ = std::move(s); }
  // Something handed over for the child (an environment entry) held a NUL byte.
  void set_saw_nul() noexcept { saw_nul_ = true; }

  bool saw_nul() const noexcept { return saw_nul_; }
  CStr program() const noexcept { return program_.as_c_str(); }
  // Every argument, argument zero first.
  Slice<CString> args() const noexcept { return args_.as_slice(); }
  char* const* argv() const noexcept { return const_cast<char* const*>(argv_.as_ptr()); }
  Option<CStr> cwd() const noexcept {
    if (cwd_.is_none()) return None;
    return cwd_->as_c_str();
  }
  Option<u32> uid() const noexcept { return uid_; }
  Option<u32> gid() const noexcept { return gid_; }
  Option<Slice<u32>> groups() const noexcept {
    if (groups_.is_none()) return None;
    return groups_->as_slice();
  }
  SliceMut<PreExecHook> closures() noexcept { return closures_.as_mut_slice(); }
  bool has_closures() const noexcept { return !closures_.is_empty(); }
  // The program is named by a path (it holds a "/"), not looked up in PATH.
  bool program_is_path() const noexcept;

  // The streams' settings made real: standard input uses its own setting, else `default_`
  // when `needs_stdin`, else Null; the others their own or `default_` (which is never `Fd`: a
  // descriptor is a setting of its own; `Fd` there counts as Inherit).
  struct Io {
    StdioPipes ours;
    ChildPipes theirs;
  };
  io::Result<Io> setup_io(Stdio::Kind default_, bool needs_stdin) const;

 private:
  CString os2c(OsStr s);

  // (First: the other members' initializers run `os2c`, which sets it.)
  bool saw_nul_ = false;
  CString program_;
  Vec<CString> args_;
  Vec<const char*> argv_;  // one pointer per argument, then null
  Option<CString> cwd_;
  Option<u32> uid_;
  Option<u32> gid_;
  Vec<PreExecHook> closures_;
  Option<Vec<u32>> groups_;
  Option<Stdio> stdin_;
  Option<Stdio> stdout_;
  Option<Stdio> stderr_;
};

}  // namespace vrel::sys::unix::process

namespace vrel {
// "Stdio { .. }"
template <>
struct fmt::Debug<sys::unix::process::Stdio> {
  VREL_API static fmt::Result fmt(const sys::unix::process::Stdio& s, fmt::Formatter& f);
};
// ["/bin/sh"] "sh" "-c" "echo": the program in brackets only when argument zero differs.
template <>
struct fmt::Debug<sys::unix::process::Command> {
  VREL_API static fmt::Result fmt(const sys::unix::process::Command& c, fmt::Formatter& f);
};
}  // namespace vrel
