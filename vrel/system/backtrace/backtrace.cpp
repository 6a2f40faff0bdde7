/*
 * Produces Backtrace values and writes them out. capture and force_capture hand their own address
 * to create, which walks the stack under the global lock and keeps cloned frames without looking
 * anything up. Display and Debug both go through frames(), which runs resolve once per capture and
 * so fills in the symbols before they are read. Only a Captured value has an inner_ box, which is
 * why frames and actual_start test the status before they dereference it.
 */
#include "vrel/system/backtrace/backtrace.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/backtrace/lock.h"
#include "vrel/system/backtrace/symbolize.h"
#include "vrel/system/env/dirs.h"
#include "vrel/system/path/path_buf.h"
#include "vrel/system/sys/unix/os_start.h"

#include <atomic>

namespace vrel::backtrace {

namespace sb = sys_common::backtrace;

namespace {

// ENABLED: the value-capture policy once read: 0 not read yet, 1 disabled, 2 enabled. Racing
// first readers compute the same answer, so relaxed order suffices.
constinit std::atomic<u8> ENABLED{0};

// Set and not exactly "0"; a value that is not UTF-8 counts as unset.
Option<bool> text_var_enables(Str name) {
  Option<Vec<u8>> v = sys::unix::os_start::config_var(name);
  if (v.is_none() || str::from_utf8(v->as_slice()).is_err()) return None;
  // The whole value is compared, so "00" or "false" still enables. A Some(false) from here is an
  // answer, while None lets the caller try its next variable.
  return v->as_slice() != Str("0").as_bytes();
}

// Gives a symbol its own copy of the bytes, so a stored backtrace does not lean on the resolver's
// memory; None stays None.
Option<Vec<u8>> copy_bytes(Option<Slice<u8>> s) {
  if (s.is_none()) return None;
  return Vec<u8>::from_slice(*s);
}

Option<Path> as_base(const Option<PathBuf>& cwd) noexcept {
  return cwd.is_some() ? Option<Path>(cwd->as_path()) : Option<Path>();
}

}  // namespace

// The slice views name_, so it must not be kept longer than this symbol.
Option<Slice<u8>> BacktraceSymbol::name_bytes() const noexcept {
  if (name_.is_none()) return None;
  return name_->as_slice();
}

Option<const BytesOrWide&> BacktraceSymbol::filename() const noexcept {
  if (filename_.is_none()) return None;
  return Option<const BytesOrWide&>(*filename_);
}

bool Backtrace::enabled() {
  const u8 cached = ENABLED.load(std::memory_order_relaxed);
  // Any nonzero value is final: changing the environment after the first call has no effect.
  if (VREL_LIKELY(cached != 0)) return cached == 2;
  Option<bool> on = text_var_enables("VREL_LIB_BACKTRACE");
  // The second variable is read only when the first gives no answer. With VREL_LIB_BACKTRACE=0 and
  // VREL_BACKTRACE=1 the result is false; with neither set it is false as well.
  if (on.is_none()) on = text_var_enables("VREL_BACKTRACE");
  const bool enabled = on.unwrap_or(false);
  ENABLED.store(static_cast<u8>(enabled ? 2 : 1), std::memory_order_relaxed);
  return enabled;
}

// (Both entries stay frames of their own: their addresses are what the walk looks for.)
VREL_NOINLINE Backtrace Backtrace::capture() {
  // The disabled path takes no lock and walks nothing.
  if (!enabled()) return disabled();
  return create(reinterpret_cast<void*>(&Backtrace::capture));
}

VREL_NOINLINE Backtrace Backtrace::force_capture() {
  return create(reinterpret_cast<void*>(&Backtrace::force_capture));
}

// entry is the address of the public function that called this one, compared with each frame's
// symbol_address to find where the caller's part of the stack begins. When no frame matches, the
// start falls back to 0 and nothing is cut off.
VREL_NOINLINE Backtrace Backtrace::create(void* entry) {
  Vec<BacktraceFrame> frames;
  Option<usize> actual_start;
  {
    // The lock covers the walk alone and is released before the result is built; resolve takes it
    // again for itself.
    LockGuard guard = lock();
    trace_unsynchronized([&](const Frame& frame) {
      // Cloning reads the addresses while the unwinder's context is still valid. A stored Raw
      // frame would be left pointing at a context that is gone.
      frames.push(BacktraceFrame(frame.clone()));
      // The length is taken after the push, so a match at index 2 gives 3, the index of the next
      // frame. Only the first match counts.
      if (actual_start.is_none() && frame.symbol_address() == entry) actual_start = frames.len();
      return true;
    });
  }
  if (frames.is_empty()) return Backtrace(BacktraceStatus::Unsupported);
  Backtrace bt(BacktraceStatus::Captured);
  bt.inner_ = Box<LazilyResolved>::make();
  bt.inner_->get()->capture.actual_start = actual_start.unwrap_or(0);
  bt.inner_->get()->capture.frames = std::move(frames);
  return bt;
}

// Needs a Captured value, since inner_ is dereferenced unchecked. It is const yet writes through
// the box; the once keeps those writes to a single thread and makes them visible to the others.
void Backtrace::resolve() const {
  LazilyResolved& lazy = **inner_;
  lazy.once.call_once([&lazy] {
    Capture& c = lazy.capture;
    if (c.resolved) return;
    // Set before the loop, so it says that resolving has begun. If this body ran again, it would
    // return above instead of appending every symbol twice.
    c.resolved = true;
    LockGuard guard = lock();
    for (BacktraceFrame& frame : c.frames) {
      // The callback may run several times for one address, once for each inlined function, or not
      // at all, which leaves symbols_ empty.
      resolve_unsynchronized(frame.frame_.ip(), [&frame](const Symbol& s) {
        const Option<Slice<u8>> file = s.filename_raw();
        Option<BytesOrWide> filename;
        if (file.is_some()) filename = BytesOrWide::bytes(Vec<u8>::from_slice(*file));
        frame.symbols_.push(BacktraceSymbol(copy_bytes(s.name_bytes()), std::move(filename), s.lineno(), s.colno()));
      });
    }
  });
}

Slice<BacktraceFrame> Backtrace::frames() const {
  if (status_ != BacktraceStatus::Captured) return Slice<BacktraceFrame>();
  resolve();
  return (*inner_)->capture.frames.as_slice();
}

// Does not resolve, so it is cheap and may be called before or after frames().
usize Backtrace::actual_start() const noexcept {
  if (status_ != BacktraceStatus::Captured) return 0;
  return (*inner_)->capture.actual_start;
}

}  // namespace vrel::backtrace

namespace vrel {

namespace bt = backtrace;
namespace sb = sys_common::backtrace;

fmt::Result fmt::Display<bt::Backtrace>::fmt(const bt::Backtrace& b, fmt::Formatter& f) {
  switch (b.status()) {
    case bt::BacktraceStatus::Unsupported: return f.write_str("unsupported backtrace");
    case bt::BacktraceStatus::Disabled: return f.write_str("disabled backtrace");
    case bt::BacktraceStatus::Captured: break;
  }
  const bool full = f.alternate();
  const Slice<bt::BacktraceFrame> all = b.frames();
  // The unchecked slice is in range because actual_start is either 0 or a length the frame vector
  // had while it grew. With 10 frames and a start of 3, the short form shows frames 3 to 9.
  const Slice<bt::BacktraceFrame> shown = full ? all : all.slice_unchecked(b.actual_start(), all.len());
  // A failure to get the working directory is dropped: printing goes on without a base path.
  const Option<PathBuf> cwd = env::current_dir().ok();
  // (Entries are written through a plain formatter: the caller's flags are not theirs.)
  fmt::Formatter out(f.sink());
  sb::BacktraceFmt printer(out, full ? sb::PrintFmt::Full : sb::PrintFmt::Short, bt::as_base(cwd));
  for (const bt::BacktraceFrame& frame : shown) {
    // Made outside the symbol loop, so all functions inlined into one frame are written through
    // the same entry.
    sb::BacktraceFrameFmt entry = printer.frame();
    void* const ip = frame.frame().ip();
    // A frame without symbols still gets its line, with just the address.
    if (frame.symbols().is_empty()) {
      VREL_TRY(entry.print_raw_with_column(ip, nullptr, None, None, None));
      continue;
    }
    for (const bt::BacktraceSymbol& s : frame.symbols()) {
      const Option<Slice<u8>> raw = s.name_bytes();
      // Kept in a local because the printer receives a pointer to it below.
      const Option<bt::SymbolName> name = raw.is_some() ? Option<bt::SymbolName>(bt::SymbolName(*raw)) : Option<bt::SymbolName>();
      const Option<const bt::BytesOrWide&> file = s.filename();
      const Option<sb::FileName> fname = file.is_some() ? Option<sb::FileName>(sb::FileName::of(*file)) : Option<sb::FileName>();
      VREL_TRY(entry.print_raw_with_column(ip, name.is_some() ? &*name : nullptr, fname, s.lineno(), s.colno()));
    }
  }
  return Ok();
}

fmt::Result fmt::Debug<bt::Backtrace>::fmt(const bt::Backtrace& b, fmt::Formatter& f) {
  switch (b.status()) {
    case bt::BacktraceStatus::Unsupported: return f.write_str("<unsupported>");
    case bt::BacktraceStatus::Disabled: return f.write_str("<disabled>");
    case bt::BacktraceStatus::Captured: break;
  }
  const Slice<bt::BacktraceFrame> all = b.frames();
  VREL_TRY(f.write_str("Backtrace "));
  fmt::DebugList list = f.debug_list();
  for (const bt::BacktraceFrame& frame : all.slice_unchecked(b.actual_start(), all.len())) {
    // Frames with a null address are left out here, and frames without symbols add nothing. The
    // list is flat: a frame with three inlined functions gives three entries.
    if (frame.frame().ip() == nullptr) continue;
    for (const bt::BacktraceSymbol& s : frame.symbols()) list.entry(s);
  }
  return list.finish();
}

// Formats what the frame holds now and does not trigger resolving; an unresolved frame gives an
// empty list.
fmt::Result fmt::Debug<bt::BacktraceFrame>::fmt(const bt::BacktraceFrame& b, fmt::Formatter& f) {
  fmt::DebugList list = f.debug_list();
  for (const bt::BacktraceSymbol& s : b.symbols()) list.entry(s);
  return list.finish();
}

// The name part is written in either case, while file and line appear only when known. The column
// is not written even when the symbol has one.
fmt::Result fmt::Debug<bt::BacktraceSymbol>::fmt(const bt::BacktraceSymbol& s, fmt::Formatter& f) {
  VREL_TRY(f.write_str("{ "));
  if (Option<Slice<u8>> raw = s.name_bytes(); raw.is_some()) {
    VREL_TRY(fmt::write<"fn: \"{:#}\"">(f, bt::SymbolName(*raw)));
  } else {
    VREL_TRY(f.write_str("fn: <unknown>"));
  }
  if (Option<const bt::BytesOrWide&> file = s.filename(); file.is_some()) {
    VREL_TRY(f.write_str(", file: \""));
    VREL_TRY(fmt::Debug<bt::BytesOrWide>::fmt(*file, f));
    VREL_TRY(f.write_str("\""));
  }
  if (Option<u32> line = s.lineno(); line.is_some()) VREL_TRY(fmt::write<", line: {}">(f, *line));
  return f.write_str(" }");
}

fmt::Result fmt::Debug<bt::BacktraceStatus>::fmt(const bt::BacktraceStatus& s, fmt::Formatter& f) {
  switch (s) {
    case bt::BacktraceStatus::Unsupported: return f.write_str("Unsupported");
    case bt::BacktraceStatus::Disabled: return f.write_str("Disabled");
    case bt::BacktraceStatus::Captured: break;
  }
  return f.write_str("Captured");
}

}  // namespace vrel
