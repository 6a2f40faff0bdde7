// The frame entries of backtraces, the source-path shortening and the value type's kinds, in
// process; the reports of whole processes are in report_test.cpp.
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/backtrace/backtrace.h"
#include "vrel/system/backtrace/frame.h"
#include "vrel/system/backtrace/print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace vrel;
namespace sb = vrel::sys_common::backtrace;

namespace {

std::string str(const String& s) { return std::string(s.data(), s.len()); }
// Borrows the characters without copying, so the text must outlive the view. The length comes from
// strlen, which must not be given null; the callers below test for that first.
Slice<u8> bytes(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

// One symbol of an entry as the printer takes it.
struct Sym {
  const char* name;  // null: no name
  const char* file;  // null: no file
  u32 line;          // 0: none
  u32 column;        // 0: none
};

// Renders frames (each a list of symbols at an address) through the frame printer.
struct Entries {
  sb::PrintFmt format;
  const char* cwd;  // null: unknown
  // Each pair is an address and its symbols, innermost first. An empty list stands for an address
  // that resolved to nothing.
  std::vector<std::pair<usize, std::vector<Sym>>> frames;
};

}  // namespace

// Gives `Entries` a "{}" form, so that a test gets the frame printer's output back as a string
// through `format`. The nulls and zeros of the plain structs turn into None here, and VREL_TRY
// hands a failed write straight to the caller.
template <>
struct vrel::fmt::Display<Entries> {
  static fmt::Result fmt(const Entries& e, fmt::Formatter& f) {
    Option<Path> cwd;
    if (e.cwd != nullptr) cwd = Path::from_bytes(bytes(e.cwd));
    sb::BacktraceFmt bt(f, e.format, cwd);
    for (const auto& [ip, syms] : e.frames) {
      // One entry serves all symbols of an address, which is how an inlined pair shares a number:
      // "inner" prints as 7 and "outer" follows it without one.
      sb::BacktraceFrameFmt entry = bt.frame();
      void* const at = reinterpret_cast<void*>(ip);
      // The loop below does nothing for an empty list, so such an address is printed here, with
      // neither name nor file, and comes out as `<unknown>`.
      if (syms.empty()) VREL_TRY(entry.print_raw_with_column(at, nullptr, None, None, None));
      for (const Sym& s : syms) {
        // Lives outside the call because the printer takes the name by pointer, with null for a
        // missing one.
        Option<backtrace::SymbolName> name;
        if (s.name != nullptr) name = backtrace::SymbolName(bytes(s.name));
        Option<sb::FileName> file;
        if (s.file != nullptr) file = sb::FileName{bytes(s.file)};
        VREL_TRY(entry.print_raw_with_column(at, name.is_some() ? &*name : nullptr, file,
                                             s.line ? Option<u32>(s.line) : None, s.column ? Option<u32>(s.column) : None));
      }
    }
    return Ok();
  }
};

namespace {

std::string render(const Entries& e) { return str(format<"{}">(e)); }

TEST(FrameEntries, ShortFormatColumns) {
  // Seven frames before it, so that the inlined pair gets number 7.
  Entries e{sb::PrintFmt::Short, "/home/u/proj", {}};
  for (int i = 0; i < 7; ++i) e.frames.push_back({0x1000u + usize(i), {{"f", nullptr, 0, 0}}});
  e.frames.push_back({0x2000, {{"inner", "/home/u/proj/src/main", 4, 5}, {"outer", "/elsewhere/lib.c", 10, 0}}});
  e.frames.push_back({0x3000, {}});                                 // resolved to nothing
  // A skipped frame uses up no number: 0x3000 is entry 8 and 0x4000 is entry 9.
  e.frames.push_back({0, {{"end_of_stack", nullptr, 0, 0}}});       // address 0: not shown
  e.frames.push_back({0x4000, {{"_ZN3app4mainEv", "/home/u/proj/a", 0, 0}}});  // no line: no "at"
  const std::string out = render(e);
  const std::string want_tail =
      "   7: inner\n"
      "             at ./src/main:4:5\n"
      "      outer\n"
      "             at /elsewhere/lib.c:10\n"
      "   8: <unknown>\n"
      "   9: app::main()\n";
  // Without this check a short output would make the subtraction below wrap around, and substr
  // would throw instead of reporting a failure.
  ASSERT_GE(out.size(), want_tail.size());
  // "   0: f\n" is 8 characters long, so the first two entries fill exactly 16.
  EXPECT_EQ(out.substr(0, 16), "   0: f\n   1: f\n");
  EXPECT_EQ(out.substr(out.size() - want_tail.size()), want_tail) << out;
}

TEST(FrameEntries, FullFormatColumnsAndAddresses) {
  Entries e{sb::PrintFmt::Full, "/home/u/proj", {}};
  e.frames.push_back({0x55d0c0de1234, {{"inner", "/home/u/proj/src/main", 4, 5}, {"outer", nullptr, 0, 0}}});
  e.frames.push_back({0, {}});
  // The address is right-aligned in 18 columns: 0x55d0c0de1234 has 14 characters and gets 4 spaces
  // of padding, 0x0 gets 15. Further symbols start at column 27, which is 4 for the number, 2 for
  // ": ", 18 for the address and 3 for " - ". Unlike the short format, this one shows address 0
  // and leaves the path whole.
  EXPECT_EQ(render(e),
            "   0:     0x55d0c0de1234 - inner\n"
            "                               at /home/u/proj/src/main:4:5\n"
            "                           outer\n"
            "   1:                0x0 - <unknown>\n");
}

TEST(FrameEntries, NamesWithoutHashOnlyInShortFormat) {
  // The last component is 17 characters long, an "h" and 16 hex digits; that form is what marks it
  // as a hash.
  const char* hashed = "_ZN3app5parse17h0123456789abcdefE";  // app::parse::h0123456789abcdef
  EXPECT_EQ(render({sb::PrintFmt::Short, nullptr, {{1, {{hashed, nullptr, 0, 0}}}}}), "   0: app::parse\n");
  EXPECT_EQ(render({sb::PrintFmt::Full, nullptr, {{1, {{hashed, nullptr, 0, 0}}}}}),
            "   0:                0x1 - app::parse::h0123456789abcdef\n");
}

TEST(OutputFilename, ShorteningAgainstTheWorkingDirectory) {
  struct Case {
    const char* path;
    const char* cwd;
    sb::PrintFmt format;
    const char* want;
  };
  // A trailing slash on the working directory makes no difference. When the path equals the
  // directory nothing remains after the prefix, hence "./". A byte that is not UTF-8 is printed as
  // U+FFFD, the three bytes EF BF BD.
  const Case cases[] = {
      {"/home/u/proj/src/main", "/home/u/proj", sb::PrintFmt::Short, "./src/main"},
      {"/home/u/proj/src/main", "/home/u/proj", sb::PrintFmt::Full, "/home/u/proj/src/main"},
      {"/home/u/proj/src/main", "/home/u/proj/", sb::PrintFmt::Short, "./src/main"},
      {"/home/u/projx/a", "/home/u/proj", sb::PrintFmt::Short, "/home/u/projx/a"},  // by component
      {"/home/u/proj/src/main", nullptr, sb::PrintFmt::Short, "/home/u/proj/src/main"},
      {"src/main", "/home/u/proj", sb::PrintFmt::Short, "src/main"},  // relative: unchanged
      {"/", "/", sb::PrintFmt::Short, "./"},
      {"/p/\xff/x", "/q", sb::PrintFmt::Short, "/p/\xEF\xBF\xBD/x"},  // lossy
      {"/p/\xff/x", "/p", sb::PrintFmt::Short, "/p/\xEF\xBF\xBD/x"},  // rest not UTF-8: whole path
  };
  for (const Case& c : cases) {
    // The line number 1 is needed for the path to show up at all, since a symbol without a line
    // gets no "at" line.
    Entries e{c.format, c.cwd, {{0x10, {{"f", c.path, 1, 0}}}}};
    const std::string out = render(e);
    // The full format indents by the 18 columns of its address field on top of the 13 of the short
    // one.
    const std::string prefix = c.format == sb::PrintFmt::Full ? std::string(18, ' ') : "";
    // Everything up to the first newline is the entry with the name "f"; only the "at" line after
    // it is compared.
    EXPECT_EQ(out.substr(out.find('\n') + 1), prefix + "             at " + c.want + ":1\n") << c.path;
  }
}

TEST(OutputFilename, WidePathsAreUnknown) {
  // Even a plain 'a' held as 16-bit units prints as `<unknown>`, while a path held as bytes prints
  // its text.
  Vec<u16> units;
  units.push(u16('a'));
  sb::BytesOrWide w = sb::BytesOrWide::wide(std::move(units));
  EXPECT_EQ(str(format<"{:?}">(w)), "<unknown>");
  sb::BytesOrWide b = sb::BytesOrWide::bytes(Vec<u8>::from_slice(Str("/nowhere/x.c").as_bytes()));
  EXPECT_EQ(str(format<"{:?}">(b)), "/nowhere/x.c");
}

TEST(BacktraceValue, KindsAndTheirForms) {
  backtrace::Backtrace d = backtrace::Backtrace::disabled();
  EXPECT_EQ(d.status(), backtrace::BacktraceStatus::Disabled);
  EXPECT_TRUE(d.frames().is_empty());
  // Display and Debug of the value differ, and the status has a Debug form of its own.
  EXPECT_EQ(str(format<"{} {:?} {:?}">(d, d, d.status())), "disabled backtrace <disabled> Disabled");

  backtrace::Backtrace c = backtrace::Backtrace::force_capture();
  ASSERT_EQ(c.status(), backtrace::BacktraceStatus::Captured);
  // Frames are copies of the walk: every one is Cloned, and the innermost is the walk itself.
  Slice<backtrace::BacktraceFrame> frames = c.frames();
  // Must stop the test on failure, as frames[0] is read next.
  ASSERT_GT(frames.len(), 3u);
  EXPECT_FALSE(frames[0].frame().is_raw());
  EXPECT_EQ(frames[0].frame().symbol_address(), frames[0].frame().ip());
  EXPECT_NE(frames[0].frame().sp(), nullptr);
  // Resolution happened once: a second look hands out the same frames.
  EXPECT_EQ(c.frames().data(), frames.data());
  // GoogleTest builds the name of the test's class from the test name, so this function's own
  // symbol contains "KindsAndTheirForms"; renaming the test means changing the string too. Each
  // match overwrites the result, so the outermost one decides. It needs a file and a line, and so
  // debug information in the test binary.
  bool found_self = false;
  for (const backtrace::BacktraceFrame& f : frames)
    for (const backtrace::BacktraceSymbol& s : f.symbols())
      if (s.name_bytes().is_some() && str(format<"{}">(backtrace::SymbolName(*s.name_bytes()))).find("KindsAndTheirForms") != std::string::npos)
        found_self = s.lineno().is_some() && s.filename().is_some();
  EXPECT_TRUE(found_self);

  const std::string frame_debug = str(format<"{:?}">(frames[0].frame()));
  // rfind with position 0 can only match at the start, which makes this a prefix test. The
  // addresses change from run to run, so only the text around them is checked.
  EXPECT_EQ(frame_debug.rfind("Frame { ip: 0x", 0), 0u) << frame_debug;
  EXPECT_NE(frame_debug.find(", symbol_address: 0x"), std::string::npos) << frame_debug;
}

}  // namespace
