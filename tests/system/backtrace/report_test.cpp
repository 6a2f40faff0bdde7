// Backtraces as whole programs print them: panic reports under each VREL_BACKTRACE value, the
// short format's frame window between the two markers and its frame limit, and captured
// values. Every line of a backtrace is parsed against the exact layout of its format; the
// children run in the source directory, so their own paths print as "./...". The variables
// are set for the children only.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using vrel_test::Outcome;

namespace {

const std::string SRC = VREL_SOURCE_DIR;
const std::string CHILD = "./tests/programs/backtrace_child.cpp";
const std::string HINT = "note: run with `VREL_BACKTRACE=1` environment variable to display a backtrace\n";
const std::string NOTE = "note: Some details are omitted, run with `VREL_BACKTRACE=full` for a verbose backtrace.";

// NAME=value, or NAME alone for unset.
Outcome child(const std::string& mode, std::vector<std::string> env) {
  vrel_test::Spawn how;
  for (const char* v : {"VREL_BACKTRACE", "VREL_LIB_BACKTRACE"}) {
    bool given = false;
    for (const std::string& e : env) given = given || e.compare(0, std::strlen(v), v) == 0;
    if (!given) env.push_back(v);
  }
  how.env = std::move(env);
  how.cwd = SRC;
  return vrel_test::run_program("backtrace_child", mode, how);
}

struct Sym {
  std::string name, file;
  long line = -1, column = -1;
};
struct Entry {
  std::string addr;  // full format only
  std::vector<Sym> syms;
};
struct Parsed {
  std::vector<Entry> frames;
  std::string error;  // the first line that breaks the layout, and why
  bool note = false;
};

// Parses the frame entries of `lines` in one format; numbers must run from 0, right-aligned
// in 4 columns.
Parsed parse_entries(const std::vector<std::string>& lines, bool full) {
  static const std::regex SHORT_ENTRY("([ 0-9]{4}): (\\S.*)"), SHORT_MORE(" {6}(\\S.*)"), SHORT_AT(" {13}at (.+)");
  static const std::regex FULL_ENTRY("([ 0-9]{4}): ( *0x[0-9a-f]+) - (\\S.*)"), FULL_MORE(" {27}(\\S.*)"),
      FULL_AT(" {31}at (.+)");
  static const std::regex POS("(.+?):([0-9]+)(?::([0-9]+))?");
  Parsed p;
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_match(l, m, full ? FULL_ENTRY : SHORT_ENTRY)) {
      std::string want = std::to_string(p.frames.size());
      want = std::string(4 - std::min<size_t>(4, want.size()), ' ') + want;
      if (m[1] != want) return p.error = "frame number: " + l, p;
      Entry e;
      if (full) {
        if (m[2].length() != 18) return p.error = "address column: " + l, p;
        e.addr = m[2];
      }
      e.syms.push_back(Sym{m[full ? 3 : 2], "", -1, -1});
      p.frames.push_back(e);
    } else if (!p.frames.empty() && std::regex_match(l, m, full ? FULL_MORE : SHORT_MORE)) {
      p.frames.back().syms.push_back(Sym{m[1], "", -1, -1});
    } else if (!p.frames.empty() && std::regex_match(l, m, full ? FULL_AT : SHORT_AT)) {
      std::smatch q;
      const std::string pos = m[1];
      Sym& s = p.frames.back().syms.back();
      if (!s.file.empty() || !std::regex_match(pos, q, POS)) return p.error = "position: " + l, p;
      s.file = q[1];
      s.line = std::stol(q[2]);
      if (q[3].matched) s.column = std::stol(q[3]);
    } else {
      return p.error = "layout: [" + l + "]", p;
    }
  }
  return p;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A panic report: its first line, then "stack backtrace:", the entries, and (short) the note.
Parsed parse_report(const std::string& err, bool full) {
  std::vector<std::string> ls = lines_of(err);
  Parsed p;
  if (ls.size() < 2 || ls[0].rfind("thread '", 0) != 0 || ls[1] != "stack backtrace:")
    return p.error = "no report and header", p;
  ls.erase(ls.begin(), ls.begin() + 2);
  if (!full) {
    if (ls.empty() || ls.back() != NOTE) return p.error = "no note at the end", p;
    ls.pop_back();
  }
  p = parse_entries(ls, full);
  p.note = !full;
  return p;
}

// The line of the source marked "// line: NAME", and the columns a call `callee` on it may be
// reported at (the start of the expression, of its last name, or its parenthesis: compilers
// differ).
struct Mark {
  long line;
  std::set<long> columns;
};
Mark mark(const std::string& name, const std::string& callee) {
  std::ifstream in(SRC + "/tests/programs/backtrace_child.cpp");
  long n = 0;
  for (std::string l; std::getline(in, l);) {
    ++n;
    if (l.find("// line: " + name) == std::string::npos) continue;
    const size_t at = l.find(callee);
    EXPECT_NE(at, std::string::npos) << name;
    const size_t last = callee.rfind("::") == std::string::npos ? 0 : callee.rfind("::") + 2;
    return Mark{n, {long(at + 1), long(at + last + 1), long(at + callee.size() + 1)}};
  }
  ADD_FAILURE() << "no mark " << name;
  return Mark{};
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Expects `s` to be the function `name` at the marked call.
void expect_at(const Sym& s, const std::string& name, const Mark& m) {
  EXPECT_TRUE(has(s.name, name)) << s.name << " is not " << name;
  EXPECT_EQ(s.file, CHILD) << s.name;
  EXPECT_EQ(s.line, m.line) << s.name;
  EXPECT_EQ(m.columns.count(s.column), 1u) << s.name << " column " << s.column;
}

TEST(PanicBacktrace, EveryValueOfTheVariable) {
  struct Case {
    const char* value;  // null: unset
    const char* what;   // "hint", "short" or "full"
  };
  const Case cases[] = {{nullptr, "hint"}, {"0", "hint"}, {"1", "short"}, {"full", "full"}, {"FULL", "short"}, {"", "short"}};
  const std::regex REPORT("thread 'main' panicked at 'boom', [^\n]*backtrace_child\\.cpp:[0-9]+:[0-9]+\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Outcome o = child("panic", {c.value == nullptr ? "VREL_BACKTRACE" : std::string("VREL_BACKTRACE=") + c.value});
    EXPECT_TRUE(o.exited_with(101)) << o;
    const std::string what = c.what;
    if (what == "hint") {
      const size_t nl = o.err.find('\n') + 1;
      EXPECT_TRUE(std::regex_match(o.err.substr(0, nl), REPORT)) << o;
      EXPECT_EQ(o.err.substr(nl), HINT) << o;
      continue;
    }
    Parsed p = parse_report(o.err, what == "full");
    EXPECT_EQ(p.error, "") << o;
    EXPECT_FALSE(p.frames.empty()) << o;
    // The full format starts at the walk itself and shows the absolute paths.
    if (what == "full" && !p.frames.empty()) {
      EXPECT_TRUE(has(p.frames[0].syms[0].name, "trace_unsynchronized")) << o;
      EXPECT_TRUE(has(o.err, "at " + SRC + "/tests/programs/backtrace_child.cpp:")) << o;
    }
  }
}

// The short backtrace is exactly the full one's frames after the innermost end marker, up to
// the symbols before the begin marker, renumbered, with paths under the working directory
// shortened.
void expect_short_is_window_of_full(const std::string& mode) {
  SCOPED_TRACE(mode);
  Outcome s = child(mode, {"VREL_BACKTRACE=1"});
  Outcome f = child(mode, {"VREL_BACKTRACE=full"});
  Parsed ps = parse_report(s.err, false), pf = parse_report(f.err, true);
  ASSERT_EQ(ps.error, "") << s;
  ASSERT_EQ(pf.error, "") << f;
  size_t end = 0, begin = 0;
  for (size_t i = 0; i < pf.frames.size(); ++i)
    for (const Sym& y : pf.frames[i].syms) {
      if (end == 0 && has(y.name, "__vrel_end_short_backtrace")) end = i;
      if (end != 0 && begin == 0 && has(y.name, "__vrel_begin_short_backtrace")) begin = i;
    }
  ASSERT_TRUE(end != 0 && begin > end) << f;
  std::vector<Entry> want;
  for (size_t i = end + 1; i <= begin; ++i) {
    Entry e;
    for (const Sym& y : pf.frames[i].syms) {
      if (has(y.name, "__vrel_begin_short_backtrace")) break;
      Sym z = y;
      if (z.file.rfind(SRC + "/", 0) == 0) z.file = "." + z.file.substr(SRC.size());
      e.syms.push_back(z);
    }
    if (!e.syms.empty()) want.push_back(e);
  }
  ASSERT_EQ(ps.frames.size(), want.size()) << s << f;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(ps.frames[i].syms.size(), want[i].syms.size()) << "frame " << i << "\n" << s << f;
    for (size_t j = 0; j < want[i].syms.size(); ++j) {
      const Sym &a = ps.frames[i].syms[j], &b = want[i].syms[j];
      EXPECT_EQ(a.name, b.name) << "frame " << i;
      EXPECT_EQ(a.file, b.file) << "frame " << i;
      EXPECT_EQ(a.line, b.line) << "frame " << i;
      EXPECT_EQ(a.column, b.column) << "frame " << i;
    }
  }

  // The program's own frames, at their calls; the inlined function shares its caller's number.
  size_t leaf = ps.frames.size();
  for (size_t i = 0; i < ps.frames.size(); ++i)
    if (has(ps.frames[i].syms[0].name, "bt_leaf")) leaf = i;
  ASSERT_LT(leaf + 1, ps.frames.size()) << s;
  EXPECT_TRUE(has(ps.frames[0].syms.back().name, "vrel_begin_unwind")) << s;
  expect_at(ps.frames[leaf].syms[0], "bt_leaf", mark("leaf", "panicking::panic"));
  ASSERT_EQ(ps.frames[leaf + 1].syms.size(), 2u) << s;
  expect_at(ps.frames[leaf + 1].syms[0], "bt_inlined", mark("inlined", "bt_leaf"));
  expect_at(ps.frames[leaf + 1].syms[1], "bt_outer", mark("outer", "bt_inlined"));
  // Nothing of the runtime outside the begin marker.
  for (const Entry& e : ps.frames)
    for (const Sym& y : e.syms)
      for (const char* outside : {"lang_start", "try_call", "__vrel_try", "start_thread", "__libc_start"})
        EXPECT_FALSE(has(y.name, outside)) << y.name;
}

TEST(PanicBacktrace, ShortIsTheWindowBetweenTheMarkers) { expect_short_is_window_of_full("panic"); }

TEST(PanicBacktrace, ShortInASpawnedThreadEndsAtItsClosure) { expect_short_is_window_of_full("thread"); }

TEST(PanicBacktrace, WithoutAnEndMarkerNothingIsShown) {
  Outcome o = child("print_short", {"VREL_BACKTRACE=1"});
  EXPECT_TRUE(o.exited_with(0)) << o;
  EXPECT_EQ(o.err, "stack backtrace:\n" + NOTE + "\n");
}

TEST(PanicBacktrace, DeepRecursionStopsAfter101Frames) {
  // Where the end marker sits in the walk (the frames inside it are the same at any depth).
  Outcome f = child("deep", {"VREL_BACKTRACE=full", "DEPTH=20"});
  Parsed pf = parse_report(f.err, true);
  ASSERT_EQ(pf.error, "") << f;
  size_t end = 0;
  for (size_t i = 0; i < pf.frames.size() && end == 0; ++i)
    if (has(pf.frames[i].syms[0].name, "__vrel_end_short_backtrace")) end = i;
  ASSERT_GT(end, 0u) << f;

  Outcome s = child("deep", {"VREL_BACKTRACE=1", "DEPTH=10000"});
  EXPECT_TRUE(s.exited_with(101)) << s.err.substr(0, 2000);
  Parsed ps = parse_report(s.err, false);
  ASSERT_EQ(ps.error, "") << s.err.substr(0, 2000);
  // Frames 0..100 of the walk examined, those after the end marker shown.
  EXPECT_EQ(ps.frames.size(), 100 - end) << s.err.substr(0, 2000);
  const Mark m = mark("recurse", "bt_recurse");
  ASSERT_FALSE(ps.frames.empty());
  expect_at(ps.frames.back().syms[0], "bt_recurse", m);
}

TEST(CapturedBacktrace, ThePolicyOfBothVariables) {
  struct Case {
    std::vector<std::string> env;
    const char* status;
  };
  const Case cases[] = {
      {{}, "Disabled"},
      {{"VREL_BACKTRACE=1"}, "Captured"},
      {{"VREL_BACKTRACE=0"}, "Disabled"},
      {{"VREL_BACKTRACE="}, "Captured"},
      {{"VREL_LIB_BACKTRACE=0", "VREL_BACKTRACE=1"}, "Disabled"},
      {{"VREL_LIB_BACKTRACE=1"}, "Captured"},
      {{"VREL_LIB_BACKTRACE=full", "VREL_BACKTRACE=0"}, "Captured"},
      {{"VREL_LIB_BACKTRACE=\xff", "VREL_BACKTRACE=1"}, "Captured"},  // not text: as if unset
      {{"VREL_LIB_BACKTRACE=\xff"}, "Disabled"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& e : c.env) label += e + " ";
    SCOPED_TRACE(label);
    Outcome o = child("capture", c.env);
    EXPECT_TRUE(o.exited_with(0)) << o;
    EXPECT_EQ(o.out, std::string(c.status) + "\n");
  }
  // Capturing off does not turn panic backtraces off.
  Outcome o = child("panic", {"VREL_LIB_BACKTRACE=0", "VREL_BACKTRACE=1"});
  EXPECT_EQ(parse_report(o.err, false).error, "") << o;
}

TEST(CapturedBacktrace, ForceCaptureAndItsForms) {
  Outcome o = child("force_capture", {});
  ASSERT_TRUE(o.exited_with(0)) << o;
  // "Captured", then Display (short entries), Display {:#} (full entries), Debug.
  std::vector<std::string> ls = lines_of(o.out);
  ASSERT_GE(ls.size(), 3u) << o;
  EXPECT_EQ(ls.front(), "Captured");
  const std::string debug = ls.back();
  ls.erase(ls.begin());
  ls.pop_back();
  size_t split = 1;
  while (split < ls.size() && ls[split].rfind("   0:", 0) != 0) ++split;
  ASSERT_LT(split, ls.size()) << o;
  Parsed s = parse_entries({ls.begin(), ls.begin() + long(split)}, false);
  Parsed f = parse_entries({ls.begin() + long(split), ls.end()}, true);
  ASSERT_EQ(s.error, "") << o;
  ASSERT_EQ(f.error, "") << o;
  // The full form also shows the frame at address 0 that ends the walk, the short form not.
  EXPECT_EQ(f.frames.size(), s.frames.size() + 1) << o;

  const Mark m = mark("force", "backtrace::Backtrace::force_capture");
  bool seen = false;
  for (const Entry& e : s.frames)
    if (has(e.syms[0].name, "bt_force_capture")) {
      expect_at(e.syms[0], "bt_force_capture", m);
      seen = true;
    }
  EXPECT_TRUE(seen) << o;

  EXPECT_EQ(debug.rfind("Backtrace [{ fn: \"", 0), 0u) << debug;
  const std::regex entry("\\{ fn: \"[^\"]*bt_force_capture[^\"]*\", file: \"" + std::string("\\./tests/programs/backtrace_child\\.cpp") +
                         "\", line: " + std::to_string(m.line) + " \\}");
  EXPECT_TRUE(std::regex_search(debug, entry)) << debug;
}

}  // namespace
