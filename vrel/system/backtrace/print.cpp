/*
 * Writes the calling thread's stack as report text. Both print functions take the global backtrace
 * lock and format a DisplayBacktrace, whose Display walks the frames, resolves each address and
 * passes the symbols to a BacktraceFrameFmt. The walk and the lookup are the unsynchronized
 * variants, so the lock must be held before that Display runs. Frame numbers live in the
 * BacktraceFmt and advance when a frame's entry object is destroyed. The first write error ends
 * the walk and is returned.
 */
#include "vrel/system/backtrace/print.h"

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/str/ops.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/backtrace/frame.h"
#include "vrel/system/backtrace/lock.h"
#include "vrel/system/env/dirs.h"
#include "vrel/system/path/path_buf.h"

namespace vrel::sys_common::backtrace {

namespace {
constexpr Str BEGIN_MARKER = "__vrel_begin_short_backtrace";
constexpr Str END_MARKER = "__vrel_end_short_backtrace";
// Padding that is cut to length with slice(); it must stay at least HEX_WIDTH + 3 long, which is
// 21 with 8-byte pointers.
constexpr Str SPACES = "                                     ";
}  // namespace

// A panic raised while this thread holds the lock (a resolve callback that panicked) cannot
// have a backtrace: waiting for the lock would hang the process instead of ending it.
io::Result<Unit> print(io::Write& w, PrintFmt format) {
  if (VREL_UNLIKELY(vrel::backtrace::held_by_current_thread())) return Ok();
  vrel::backtrace::LockGuard guard = vrel::backtrace::lock();
  return io::write<"{}">(w, DisplayBacktrace{format});
}

fmt::Result print(fmt::Write& w, PrintFmt format) {
  if (VREL_UNLIKELY(vrel::backtrace::held_by_current_thread())) return Ok();
  vrel::backtrace::LockGuard guard = vrel::backtrace::lock();
  return fmt::write<"{}">(w, DisplayBacktrace{format});
}

fmt::Result output_filename(fmt::Formatter& f, FileName file, PrintFmt format, Option<Path> cwd) {
  if (file.wide) return f.write_str("<unknown>");
  const Path path = Path::from_bytes(file.bytes);
  // Relative paths are left as they are, and the empty check keeps file.bytes[0] in range. With
  // cwd /home/u/proj, /home/u/proj/src/a.cpp becomes ./src/a.cpp; a rest that is not UTF-8 falls
  // through to the display below.
  if (format == PrintFmt::Short && cwd.is_some() && !file.bytes.is_empty() && file.bytes[0] == '/') {
    Result<Path, path::StripPrefixError> rest = path.strip_prefix(*cwd);
    if (rest.is_ok()) {
      if (Option<Str> text = rest.unwrap_unchecked().to_str(); text.is_some()) {
        return fmt::write<"./{}">(f, *text);
      }
    }
  }
  return fmt::Display<path::Display>::fmt(path.display(), f);
}

BacktraceFrameFmt::~BacktraceFrameFmt() {
  // A frame that wrote no entry does not use up its number, so frames hidden in the short format
  // leave no gaps and the first one shown is 0.
  if (symbol_index_ != 0) parent_->frame_index_ += 1;
}

fmt::Result BacktraceFrameFmt::print_raw_with_column(void* ip, const vrel::backtrace::SymbolName* name,
                                                     Option<FileName> file, Option<u32> line, Option<u32> column) {
  BacktraceFmt& p = *parent_;
  fmt::Formatter& f = *p.fmt_;
  const bool full = p.format_ == PrintFmt::Full;
  // Frames at address 0 are the unwinder's end of the stack, not code: short output skips them.
  if (!full && ip == nullptr) return Ok();

  if (symbol_index_ == 0) {
    VREL_TRY(fmt::write<"{:4}: ">(f, p.frame_index_));
    if (full) VREL_TRY(fmt::write<"{:18p} - ">(f, ip));
  } else {
    // Six spaces match the width of "{:4}: " and HEX_WIDTH + 3 that of the address with " - ", so
    // inlined symbols line up under the first name.
    VREL_TRY(f.write_str(SPACES.slice(0, 6)));
    if (full) VREL_TRY(f.write_str(SPACES.slice(0, HEX_WIDTH + 3)));
  }

  if (name == nullptr) {
    VREL_TRY(f.write_str("<unknown>"));
  } else if (full) {
    VREL_TRY(fmt::write<"{}">(f, *name));
  } else {
    VREL_TRY(fmt::write<"{:#}">(f, *name));
  }
  VREL_TRY(f.write_str("\n"));

  if (file.is_some() && line.is_some()) {
    if (full) VREL_TRY(f.write_str(SPACES.slice(0, HEX_WIDTH)));
    VREL_TRY(f.write_str("             at "));
    VREL_TRY(output_filename(f, *file, p.format_, p.cwd_));
    VREL_TRY(fmt::write<":{}">(f, *line));
    if (column.is_some()) VREL_TRY(fmt::write<":{}">(f, *column));
    VREL_TRY(f.write_str("\n"));
  }
  symbol_index_ += 1;
  return Ok();
}

}  // namespace vrel::sys_common::backtrace

namespace vrel {

namespace sb = sys_common::backtrace;

fmt::Result fmt::Display<sb::DisplayBacktrace>::fmt(const sb::DisplayBacktrace& b, fmt::Formatter& f) {
  const sb::PrintFmt format = b.format;
  const bool full = format == sb::PrintFmt::Full;
  // Without a working directory, paths are written whole.
  const Option<PathBuf> cwd = env::current_dir().ok();
  const Option<Path> base = cwd.is_some() ? Option<Path>(cwd->as_path()) : Option<Path>();

  VREL_TRY(f.write_str("stack backtrace:\n"));
  sb::BacktraceFmt bt(f, format, base);
  // The short format stays silent until END_MARKER has been passed; the full format prints from
  // the first frame.
  bool start = full;
  usize idx = 0;
  fmt::Result res = Ok();
  backtrace::trace_unsynchronized([&](const backtrace::Frame& frame) -> bool {
    // idx also counts frames that print nothing, so the limit holds even when no marker turns up:
    // idx 0 to 100 pass, 101 ends the walk.
    if (!full && idx > sb::MAX_NB_FRAMES) return false;
    void* const ip = frame.ip();
    bool hit = false;
    bool stop = false;
    {
      sb::BacktraceFrameFmt entry = bt.frame();
      backtrace::resolve_unsynchronized(ip, [&](const backtrace::Symbol& s) {
        // Set even for symbols that are filtered out below, so that the <unknown> entry is written
        // only for an address with no symbol at all.
        hit = true;
        // The callback has no way to end the lookup early, so the frame's remaining symbols are
        // ignored here.
        if (stop || res.is_err()) return;
        const Option<backtrace::SymbolName> name = s.name();
        if (!full && name.is_some()) {
          if (Option<Str> text = name->as_str(); text.is_some()) {
            if (text->contains(sb::BEGIN_MARKER)) {
              stop = true;
              return;
            }
            if (text->contains(sb::END_MARKER)) {
              // The marker itself is not printed, but later symbols of this same frame are.
              start = true;
              return;
            }
          }
        }
        if (!start) return;
        const Option<Slice<u8>> raw_file = s.filename_raw();
        const Option<sb::FileName> file =
            raw_file.is_some() ? Option<sb::FileName>(sb::FileName{*raw_file}) : Option<sb::FileName>();
        // Passes ip, the address from the walk, not s.addr(), which is one lower.
        res = entry.print_raw_with_column(ip, name.is_some() ? &*name : nullptr, file, s.lineno(), s.colno());
      });
      if (stop) return false;
      if (!hit && start && res.is_ok()) res = entry.print_raw_with_column(ip, nullptr, None, None, None);
    }
    idx += 1;
    return res.is_ok();
  });
  VREL_TRY(res);
  if (!full) {
    VREL_TRY(f.write_str("note: Some details are omitted, run with `VREL_BACKTRACE=full` for a verbose backtrace.\n"));
  }
  return Ok();
}

fmt::Result fmt::Debug<sb::BytesOrWide>::fmt(const sb::BytesOrWide& b, fmt::Formatter& f) {
  const Option<PathBuf> cwd = env::current_dir().ok();
  const Option<Path> base = cwd.is_some() ? Option<Path>(cwd->as_path()) : Option<Path>();
  return sb::output_filename(f, sb::FileName::of(b), sb::PrintFmt::Short, base);
}

}  // namespace vrel
