// A backtrace as a value: the calling thread's stack captured now, resolved to names, files
// and lines the first time someone looks at it, printed later.
//
//   vrel::backtrace::Backtrace bt = vrel::backtrace::Backtrace::force_capture();
//   vrel::println<"{}">(bt);   // "   0: app::parse\n             at ./src/parse.cpp:12:5\n..."
//
// `capture` captures only when the program asked for backtraces: `VREL_LIB_BACKTRACE` set and
// not exactly "0", or, when that is unset, `VREL_BACKTRACE` set and not exactly "0" (values
// that are not UTF-8 count as unset; read once per process and cached); otherwise it gives
// the Disabled value. `force_capture` always captures. A stack walk that yields no frames
// gives Unsupported. Capturing walks the stack under the global backtrace lock and costs no
// symbol lookup; the first `frames`, `Display` or `Debug` resolves every frame once (also when
// several threads ask at once: the others wait for it), under the same lock, so none of them
// may be called while that lock is held (from a resolve callback, say).
//
// `Display` writes the frames as short-backtrace entries from the first frame after the
// capturing call on (here: from frame 0, since this platform cannot tell which function a
// frame is in), paths under the working directory as "./" + the rest; `{:#}` writes all
// frames in the full format. Unsupported and Disabled write "unsupported backtrace" and
// "disabled backtrace". `Debug` writes "Backtrace [{ fn: \"name\", file: \"path\", line: 12 },
// ...]" (or "<unsupported>", "<disabled>").
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/frame.h"
#include "vrel/system/sync/once.h"
#include "vrel/system/backtrace/print.h"

namespace vrel::backtrace {

using sys_common::backtrace::BytesOrWide;

enum class BacktraceStatus : u8 { Unsupported, Disabled, Captured };

// One symbol of a resolved frame, with owned copies of what the resolver knew.
class VREL_API BacktraceSymbol {
 public:
  BacktraceSymbol(Option<Vec<u8>> name, Option<BytesOrWide> filename, Option<u32> lineno, Option<u32> colno) noexcept
      : name_(std::move(name)), filename_(std::move(filename)), lineno_(lineno), colno_(colno) {}

  // The raw (still mangled) name.
  Option<Slice<u8>> name_bytes() const noexcept;
  Option<const BytesOrWide&> filename() const noexcept;
  Option<u32> lineno() const noexcept { return lineno_; }
  Option<u32> colno() const noexcept { return colno_; }

 private:
  Option<Vec<u8>> name_;
  Option<BytesOrWide> filename_;
  Option<u32> lineno_;
  Option<u32> colno_;
};

// One captured frame and, once resolved, its symbols (innermost inlined function first).
class VREL_API BacktraceFrame {
 public:
  explicit BacktraceFrame(Frame frame) noexcept : frame_(frame) {}

  const Frame& frame() const noexcept { return frame_; }
  Slice<BacktraceSymbol> symbols() const noexcept { return symbols_.as_slice(); }

 private:
  friend class Backtrace;
  Frame frame_;  // Cloned
  Vec<BacktraceSymbol> symbols_;
};

class VREL_API Backtrace {
 public:
  // Whether `capture` captures (the value-capture policy).
  static bool enabled();
  static Backtrace capture();
  static Backtrace force_capture();
  static Backtrace disabled() noexcept { return Backtrace(BacktraceStatus::Disabled); }

  Backtrace(Backtrace&&) noexcept = default;
  Backtrace& operator=(Backtrace&&) noexcept = default;
  Backtrace(const Backtrace&) = delete;
  Backtrace& operator=(const Backtrace&) = delete;

  BacktraceStatus status() const noexcept { return status_; }
  // All frames of a captured backtrace, resolved (the first call resolves them); empty for
  // the other kinds.
  Slice<BacktraceFrame> frames() const;

  // (For the formatting.) The index of the first frame after the capturing call.
  usize actual_start() const noexcept;

 private:
  // A captured walk: `frames` are unresolved (no symbols) until `once` has run, which sets
  // `resolved`; `actual_start` is the number of frames up to and including the capturing
  // call's own, 0 when it was not found.
  struct Capture {
    usize actual_start = 0;
    bool resolved = false;
    Vec<BacktraceFrame> frames;
  };
  struct LazilyResolved {
    sync::Once once;
    Capture capture;
  };

  explicit Backtrace(BacktraceStatus status) noexcept : status_(status) {}
  static Backtrace create(void* entry);
  void resolve() const;

  BacktraceStatus status_;
  Option<Box<LazilyResolved>> inner_;
};

}  // namespace vrel::backtrace

namespace vrel {
template <>
struct fmt::Display<backtrace::Backtrace> {
  VREL_API static fmt::Result fmt(const backtrace::Backtrace& b, fmt::Formatter& f);
};
template <>
struct fmt::Debug<backtrace::Backtrace> {
  VREL_API static fmt::Result fmt(const backtrace::Backtrace& b, fmt::Formatter& f);
};
// The list of the frame's symbols.
template <>
struct fmt::Debug<backtrace::BacktraceFrame> {
  VREL_API static fmt::Result fmt(const backtrace::BacktraceFrame& b, fmt::Formatter& f);
};
// { fn: "name", file: "./src/a.cpp", line: 3 }
template <>
struct fmt::Debug<backtrace::BacktraceSymbol> {
  VREL_API static fmt::Result fmt(const backtrace::BacktraceSymbol& s, fmt::Formatter& f);
};
// Unsupported, Disabled, Captured
template <>
struct fmt::Debug<backtrace::BacktraceStatus> {
  VREL_API static fmt::Result fmt(const backtrace::BacktraceStatus& s, fmt::Formatter& f);
};
}  // namespace vrel
