// Writing backtraces in the two report formats, short and full: the panic report's backtrace
// (`print`) and the frame entries that captured values print too.
//
//   if (vrel_backtrace_env() == BacktraceStyle::Short) (void)print(out, PrintFmt::Short);
//   // stack backtrace:
//   //    0: app::parse
//   //              at ./src/parse.cpp:12:5
//   // note: Some details are omitted, run with `VREL_BACKTRACE=full` for a verbose backtrace.
//
// `print` takes the global backtrace lock and writes the calling thread's backtrace: a header
// line, the frames, and in the short format a closing note. The short format shows only the
// frames between the innermost `__vrel_end_short_backtrace` frame (where the panic machinery
// begins) and the first `__vrel_begin_short_backtrace` frame (where the library hands over to
// the program), examines at most MAX_NB_FRAMES + 1 frames, leaves out hash suffixes of names
// and writes source paths under the working directory as "./" + the rest. The full format
// shows every frame with its address. Write errors end the output and are returned. Code
// running under the lock must not capture, resolve or print another backtrace.
//
// `BacktraceFmt` and its `BacktraceFrameFmt` write the frame entries themselves, numbered from
// 0 in printing order, the symbols of one frame (functions inlined into each other) under one
// number:
//      7: inner::function                                       (short)
//                at ./src/file.cpp:10:3
//         outer::function
//      7:     0x55d0c0de1234 - inner::function                  (full)
//                                at /home/u/proj/src/file.cpp:10:3
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/symbolize.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/write.h"
#include "vrel/system/path/path.h"
#include "vrel/system/sys_common/backtrace.h"
#include "vrel/system/sys_common/backtrace_markers.h"

// (The portable glue's names, kept in its namespace: the panic hook calls
// `sys_common::backtrace::print`.)
namespace vrel::sys_common::backtrace {

// The width of a printed address: "0x" and two digits per byte of a pointer.
inline constexpr usize HEX_WIDTH = 2 + 2 * sizeof(void*);
// The frame limit of short panic backtraces.
inline constexpr usize MAX_NB_FRAMES = 100;

// Writes the panic backtrace under the global backtrace lock.
VREL_API io::Result<Unit> print(io::Write& w, PrintFmt format);
// The same into a text sink (the panic hook's report).
VREL_API fmt::Result print(fmt::Write& w, PrintFmt format);

// The whole panic backtrace text of the calling thread, as its display; the displaying thread
// holds the global backtrace lock.
struct DisplayBacktrace {
  PrintFmt format;
};

// A source file name as the platform gives it: bytes, or 16-bit units (which this platform
// never produces; they print as "<unknown>").
class VREL_API BytesOrWide {
 public:
  static BytesOrWide bytes(Vec<u8> b) noexcept { return BytesOrWide(std::move(b), Vec<u16>(), false); }
  static BytesOrWide wide(Vec<u16> w) noexcept { return BytesOrWide(Vec<u8>(), std::move(w), true); }
  bool is_wide() const noexcept { return wide_; }
  Slice<u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  Slice<u16> as_wide() const noexcept { return units_.as_slice(); }

 private:
  BytesOrWide(Vec<u8> b, Vec<u16> w, bool wide) noexcept : bytes_(std::move(b)), units_(std::move(w)), wide_(wide) {}
  Vec<u8> bytes_;
  Vec<u16> units_;
  bool wide_;
};

// A borrowed file name: bytes, or (when `wide`) 16-bit units.
struct FileName {
  Slice<u8> bytes;
  bool wide = false;
  static FileName of(const BytesOrWide& b) noexcept { return FileName{b.as_bytes(), b.is_wide()}; }
};

// Writes a source path: 16-bit units as "<unknown>"; in the short format an absolute path under
// `cwd` as "./" + the rest (when the rest is UTF-8); otherwise the path as lossy text.
VREL_API fmt::Result output_filename(fmt::Formatter& f, FileName file, PrintFmt format, Option<Path> cwd);

class BacktraceFrameFmt;

// The frame entries of one backtrace written into `f`, numbered from 0.
class VREL_API BacktraceFmt {
 public:
  BacktraceFmt(fmt::Formatter& f, PrintFmt format, Option<Path> cwd) noexcept
      : fmt_(&f), format_(format), cwd_(cwd) {}
  BacktraceFmt(const BacktraceFmt&) = delete;
  BacktraceFmt& operator=(const BacktraceFmt&) = delete;

  // The entries of the next frame.
  BacktraceFrameFmt frame() noexcept;
  PrintFmt format() const noexcept { return format_; }

 private:
  friend class BacktraceFrameFmt;
  fmt::Formatter* fmt_;
  PrintFmt format_;
  Option<Path> cwd_;
  usize frame_index_ = 0;
};

// The entries of one frame: one per symbol. Releasing it moves the numbering on when it wrote
// an entry.
class VREL_API BacktraceFrameFmt {
 public:
  BacktraceFrameFmt(const BacktraceFrameFmt&) = delete;
  BacktraceFrameFmt& operator=(const BacktraceFrameFmt&) = delete;
  ~BacktraceFrameFmt();

  // One entry: the frame's instruction address and what is known of the symbol. In the short
  // format an entry at address 0 writes nothing.
  fmt::Result print_raw_with_column(void* ip, const vrel::backtrace::SymbolName* name, Option<FileName> file,
                                    Option<u32> line, Option<u32> column);

 private:
  friend class BacktraceFmt;
  explicit BacktraceFrameFmt(BacktraceFmt& parent) noexcept : parent_(&parent) {}
  BacktraceFmt* parent_;
  usize symbol_index_ = 0;
};

inline BacktraceFrameFmt BacktraceFmt::frame() noexcept { return BacktraceFrameFmt(*this); }

}  // namespace vrel::sys_common::backtrace

template <>
struct vrel::fmt::Display<vrel::sys_common::backtrace::DisplayBacktrace> {
  VREL_API static fmt::Result fmt(const sys_common::backtrace::DisplayBacktrace& b, fmt::Formatter& f);
};

// The path, shortened against the working directory as in short backtraces.
template <>
struct vrel::fmt::Debug<vrel::sys_common::backtrace::BytesOrWide> {
  VREL_API static fmt::Result fmt(const sys_common::backtrace::BytesOrWide& b, fmt::Formatter& f);
};
