#include "vrel/system/sys/unix/process/command.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/system/memchr.h"
#include "vrel/system/sys/unix/cvt.h"

#include <fcntl.h>

namespace vrel::sys::unix::process {

// ---- CStringArray ---------------------------------------------------------------------------

CStringArray CStringArray::with_capacity(usize n) {
  CStringArray a;
  a.items_.reserve_exact(n);
  a.ptrs_.reserve_exact(n + 1);
  return a;
}

void CStringArray::push(CString&& item) {
  // The string's block stays where it is when `items_` grows, so the pointer stays good.
  ptrs_[ptrs_.len() - 1] = item.as_ptr();
  ptrs_.push(nullptr);
  items_.push(std::move(item));
}

// ---- Stdio ----------------------------------------------------------------------------------

io::Result<Stdio::ToChild> Stdio::to_child_stdio(bool readable) const {
  switch (kind_) {
    case Kind::Inherit: return Ok(ToChild{ChildStdio::inherit(), None});
    case Kind::Fd: {
      // A stream of the parent's own 0, 1 or 2 goes over as a copy numbered 3 or above: then
      // no `dup2` into 0 to 2 in the child can overwrite a descriptor that a later one still
      // reads (a child whose output and error swap places).
      if (fd_->raw() >= 0 && fd_->raw() <= 2) return Ok(ToChild{ChildStdio::owned(VREL_TRY(fd_->duplicate())), None});
      return Ok(ToChild{ChildStdio::explicit_(fd_->raw()), None});
    }
    case Kind::MakePipe: {
      PipePair p = VREL_TRY(anon_pipe());
      if (readable) return Ok(ToChild{ChildStdio::owned(std::move(p.read).into_fd()), Option<AnonPipe>(std::move(p.write))});
      return Ok(ToChild{ChildStdio::owned(std::move(p.write).into_fd()), Option<AnonPipe>(std::move(p.read))});
    }
    case Kind::Null: {
      static constexpr CStr DEV_NULL = CStr::from_literal("/dev/null");
      const int flags = (readable ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
      const int fd = VREL_TRY(cvt_r([&] { return ::open(DEV_NULL.as_ptr(), flags); }));
      return Ok(ToChild{ChildStdio::owned(FileDesc::new_(fd)), None});
    }
  }
  __builtin_unreachable();
}

// ---- Command --------------------------------------------------------------------------------

namespace {
// What a text holding a NUL is kept as, so that the command still shows where it was.
VREL_COLD CString placeholder() { return CString::new_(Str("<string-with-nul>")).unwrap(); }
}  // namespace

CString Command::os2c(OsStr s) {
  Result<CString, NulError> c = CString::new_(s.as_bytes());
  if (VREL_LIKELY(c.is_ok())) return std::move(c).unwrap_unchecked();
  saw_nul_ = true;
  return placeholder();
}

Command::Command(OsStr program) : program_(os2c(program)) {
  args_.push(program_);
  argv_.reserve_exact(2);
  argv_.push(args_[0].as_ptr());
  argv_.push(nullptr);
}

void Command::set_arg_0(OsStr arg) {
  args_[0] = os2c(arg);
  argv_[0] = args_[0].as_ptr();
}

void Command::arg(OsStr arg) {
  CString c = os2c(arg);
  // The new pointer takes the place of the final null, and a new null follows.
  argv_[args_.len()] = c.as_ptr();
  argv_.push(nullptr);
  args_.push(std::move(c));
}

void Command::cwd(OsStr dir) { cwd_ = os2c(dir); }

bool Command::program_is_path() const noexcept { return memchr::memchr('/', program_.as_bytes()).is_some(); }

io::Result<Command::Io> Command::setup_io(Stdio::Kind default_, bool needs_stdin) const {
  const Stdio fallback = default_ == Stdio::Kind::MakePipe ? Stdio::make_pipe()
                         : default_ == Stdio::Kind::Null   ? Stdio::null()
                                                           : Stdio::inherit();
  const Stdio null = Stdio::null();
  const Stdio& in = stdin_.is_some() ? *stdin_ : (needs_stdin ? fallback : null);
  const Stdio& out = stdout_.is_some() ? *stdout_ : fallback;
  const Stdio& err = stderr_.is_some() ? *stderr_ : fallback;
  // What is made so far is closed by the owners' release if a later step fails.
  Stdio::ToChild i = VREL_TRY(in.to_child_stdio(true));
  Stdio::ToChild o = VREL_TRY(out.to_child_stdio(false));
  Stdio::ToChild e = VREL_TRY(err.to_child_stdio(false));
  return Ok(Io{StdioPipes{std::move(i.ours), std::move(o.ours), std::move(e.ours)},
               ChildPipes{std::move(i.theirs), std::move(o.theirs), std::move(e.theirs)}});
}

}  // namespace vrel::sys::unix::process

namespace vrel {

fmt::Result fmt::Debug<sys::unix::process::Stdio>::fmt(const sys::unix::process::Stdio&, fmt::Formatter& f) {
  return f.write_str("Stdio { .. }");
}

fmt::Result fmt::Debug<sys::unix::process::Command>::fmt(const sys::unix::process::Command& c, fmt::Formatter& f) {
  Slice<CString> args = c.args();
  if (c.program() != args[0].as_c_str()) {
    VREL_TRY(f.write_str("["));
    VREL_TRY(fmt::Debug<CStr>::fmt(c.program(), f));
    VREL_TRY(f.write_str("] "));
  }
  VREL_TRY(fmt::Debug<CString>::fmt(args[0], f));
  for (usize i = 1; i < args.len(); ++i) {
    VREL_TRY(f.write_str(" "));
    VREL_TRY(fmt::Debug<CString>::fmt(args[i], f));
  }
  return Ok();
}

}  // namespace vrel
