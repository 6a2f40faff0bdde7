// The debugger's pretty-printers, run by the real gdb on tests/programs/gdb_values stopped in
// its `inspect` call: the printers must come from the library's own section (or from the
// auto-load file beside a library whose section was stripped), and each value must print
// exactly as shown here.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string PROGRAM = std::string(VREL_TEST_PROGRAMS_DIR) + "/gdb_values";
const std::string LIBRARY = VREL_LIBRARY_FILE;
const std::string SONAME = VREL_LIBRARY_SONAME;  // the name programs load the library by
const std::string PRINTERS = std::string(VREL_SOURCE_DIR) + "/tools/gdb/vrel_printers.py";

std::string dir_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The first executable `name` on PATH, or "".
std::string find_on_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs `argv` with the extra NAME=value entries in its environment; returns what it wrote to
// descriptors 1 and 2, interleaved as written.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : env_extra) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), env_extra.begin(), env_extra.end());
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  return text;
}

// One command for the stopped program; `print` commands have their value checked.
struct Step {
  std::string command;
  std::string expected;  // the text after "$N = "; empty for a command that prints nothing
};

// Runs gdb on the program, stopped in `inspect` and looking at `main`'s frame, with each step's
// command; checks every printed value. `safe_dir` is the one folder gdb may auto-load from.
class Gdb : public ::testing::Test {
 protected:
  void SetUp() override {
    gdb_ = find_on_path("gdb");
    if (gdb_.empty()) GTEST_SKIP() << "gdb is not installed";
  }

  std::string session(const std::string& safe_dir, const std::vector<Step>& steps, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {gdb_, "-batch", "-nx",
                                     "-iex", "set width 0",
                                     "-iex", "set height 0",
                                     "-iex", "set debuginfod enabled off",
                                     "-iex", "set startup-with-shell off",
                                     "-iex", "add-auto-load-safe-path " + safe_dir,
                                     "-ex", "break inspect",
                                     "-ex", "run",
                                     "-ex", "up"};
    for (const Step& s : steps) {
      // A marker line before each command tells its output from the next one's.
      argv.insert(argv.end(), {"-ex", "echo @@@\\n", "-ex", s.command});
    }
    argv.push_back(PROGRAM);
    return run(argv, env);
  }

  // Each step's output, in order (the text after the marker, less its final line feed).
  static std::vector<std::string> outputs(const std::string& transcript) {
    std::vector<std::string> parts;
    size_t at = transcript.find("@@@\n");
    while (at != std::string::npos) {
      size_t from = at + 4;
      size_t next = transcript.find("@@@\n", from);
      std::string part = transcript.substr(from, next == std::string::npos ? std::string::npos : next - from);
      if (!part.empty() && part.back() == '\n') part.pop_back();
      parts.push_back(part);
      at = next;
    }
    return parts;
  }

  // Every step printed its expected text (after gdb's "$N = ").
  static void check(const std::vector<Step>& steps, const std::string& transcript) {
    std::vector<std::string> got = outputs(transcript);
    ASSERT_EQ(got.size(), steps.size()) << transcript;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(value_of(got[i]), steps[i].expected) << steps[i].command;
  }

  static std::string value_of(const std::string& output) {
    size_t eq = output.find(" = ");
    return output.rfind('$', 0) == 0 && eq != std::string::npos ? output.substr(eq + 3) : output;
  }

  std::string gdb_;
};

std::vector<Step> prints(std::initializer_list<std::pair<std::string, std::string>> table) {
  std::vector<Step> steps;
  for (const auto& [expr, expected] : table) steps.push_back({"print " + expr, expected});
  return steps;
}

TEST_F(Gdb, EveryTypePrintsFromTheLibrarysOwnSection) {
  std::vector<Step> steps = prints({
      {"text", R"("hello")"},
      {"no_text", R"("")"},
      {"accented", R"("héllo wörld")"},
      {"escaped", R"("say \"hi\"\n")"},
      {"invalid", "\"a\uFFFDz\uFFFD\""},
      {"owned", R"("owned text")"},
      {"no_owned", R"("")"},
      {"boxed_text", R"("boxed")"},
      {"os_text", "\"caf\uFFFD\""},
      {"os_owned", R"("os owned")"},
      {"os_boxed", R"("os boxed")"},
      {"path", R"("/usr/lib/libvrel.so")"},
      {"path_buf", "\"/tmp/caf\uFFFD\""},
      {"no_box_path", R"("")"},
      {"numbers", "vrel::Vec (length 3, capacity 8) = {1, 2, 3}"},
      {"no_numbers", "vrel::Vec (length 0, capacity 0)"},
      {"words", R"(vrel::Vec (length 2, capacity 4) = {"a", "b"})"},
      {"points", "vrel::Vec (length 1, capacity 4) = {{x = 1, y = 2}}"},
      {"window", "vrel::Slice (length 2) = {2, 3}"},
      {"some_int", "Some = {5}"},
      {"no_int", "None"},
      {"some_text", R"(Some = {"inside"})"},
      {"some_ref", "Some = {9}"},
      {"some_vec", "Some = {vrel::Vec (length 2, capacity 2) = {1, 2}}"},
      {"ok_int", "Ok = {7}"},
      {"err_text", R"(Err = {"bad"})"},
      {"fmt_ok", "Ok"},
      {"fmt_err", "Err"},
      {"boxed_int", "vrel::Box = {42}"},
      {"boxed_point", "vrel::Box = {{x = 3, y = 4}}"},
      {"moved_box", "vrel::Box (null)"},
      {"shared", R"(vrel::Arc (strong 2, weak 1) = {"shared"})"},
      {"shared_too", R"(vrel::Arc (strong 2, weak 1) = {"shared"})"},
      {"observer", R"(vrel::Weak (strong 2, weak 1) = {"shared"})"},
      {"orphan", "vrel::Weak (value dropped, weak 1)"},
      {"small_map", R"(vrel::BTreeMap (length 3) = {[1] = "one", [2] = "two", [3] = "three"})"},
      {"no_map", "vrel::BTreeMap (length 0)"},
      {"small_set", "vrel::BTreeSet (length 3) = {10, 20, 30}"},
      {"seconds", "1.5s"},
      {"millis", "1.5ms"},
      {"micros", "1.5µs"},
      {"nanos", "123ns"},
      {"zero", "0ns"},
      {"minute", "61s"},
      {"fine", "1.000000001s"},
      // Through a reference and a pointer, as in a callee's frame.
      {"*&numbers", "vrel::Vec (length 3, capacity 8) = {1, 2, 3}"},
      {"(const vrel::Str&)text", R"("hello")"},
  });
  check(steps, session(dir_of(LIBRARY), steps, {"LC_ALL=C.UTF-8"}));
}

// Three levels of nodes, filled out of order: the walk must interleave children and entries.
// gdb's element limit cuts maps and text short, with its own "..." mark.
TEST_F(Gdb, MapsWalkEveryLevelInOrderAndLimitsApply) {
  std::string all = "vrel::BTreeMap (length 300) = {";
  for (int i = 0; i < 300; ++i) all += (i ? ", [" : "[") + std::to_string(i) + "] = " + std::to_string(i * 10);
  all += "}";
  std::vector<Step> steps = {
      {"print big_map.height_", "2"},
      {"set print elements unlimited", ""},
      {"print big_map", all},
      {"set print elements 4", ""},
      {"print small_map", R"(vrel::BTreeMap (length 3) = {[1] = "one", [2] = "two"...})"},
      {"print small_set", "vrel::BTreeSet (length 3) = {10, 20, 30}"},
      {"print accented", R"("héll"...)"},
      {"print numbers", "vrel::Vec (length 3, capacity 8) = {1, 2, 3}"},
  };
  check(steps, session(dir_of(LIBRARY), steps, {"LC_ALL=C.UTF-8"}));
}

// A host character set without the text's characters gets gdb's own escapes, not a Python
// error.
TEST_F(Gdb, TextOutsideTheHostCharacterSetIsEscaped) {
  std::vector<Step> steps = prints({
      {"accented", R"("h\303\251llo w\303\266rld")"},
      {"invalid", R"("a\357\277\275z\357\277\275")"},
      {"micros", "1.5us"},
      {"small_map", R"(vrel::BTreeMap (length 3) = {[1] = "one", [2] = "two", [3] = "three"})"},
  });
  check(steps, session(dir_of(LIBRARY), steps, {"LC_ALL=C"}));
}

// Values whose pointers lead nowhere print notes in place of what cannot be read, and a length
// far beyond the memory behind a pointer is read only as far as gdb's element limit shows.
TEST_F(Gdb, DamagedValuesShowNotesInsteadOfFailing) {
  std::vector<Step> steps = prints({
      {"*(vrel::Str*)damaged", "<unreadable text at 0x10>, length 5"},
      {"*(vrel::String*)damaged", "<unreadable text at 0x10>, length 5"},
      {"*(vrel::Slice<int>*)damaged", "vrel::Slice (length 5) = {<unreadable memory at 0x10>}"},
      {"*(vrel::Vec<vrel::String>*)damaged", "vrel::Vec (length 5, capacity 5) = {<unreadable memory at 0x10>}"},
      {"*(vrel::Option<int&>*)damaged", "Some = {<unreadable memory at 0x10>}"},
      {"*(vrel::Box<int>*)damaged", "vrel::Box = {<unreadable memory at 0x10>}"},
      {"*(vrel::Arc<vrel::String>*)damaged", "<unreadable vrel::Arc: Cannot access memory at address 0x10>"},
      {"*(vrel::Weak<vrel::String>*)damaged", "<unreadable vrel::Weak: Cannot access memory at address 0x10>"},
      {"*(vrel::collections::BTreeMap<int, vrel::Str, vrel::collections::ThreeWay>*)damaged",
       "vrel::BTreeMap (length 5) = {[<damaged tree at 0x10>] = ...}"},
      // (A bucket count of 6 is no power of two.)
      {"*(vrel::collections::HashMap<int, int, vrel::collections::RandomState>*)damaged",
       "vrel::HashMap (length 5) = {[<damaged table at 0x10>] = ...}"},
  });
  // Without the element limit, gdb's own size guard for values decides.
  steps.push_back({"set print elements unlimited", ""});
  steps.push_back({"print *(vrel::Str*)long_text", "<text of 4611686018427387904 bytes, more than max-value-size>"});
  steps.push_back({"set print elements 3", ""});
  steps.push_back({"print *(vrel::Str*)long_text", R"("say"...)"});
  steps.push_back({"print *(vrel::Vec<int>*)long_vec",
                   "vrel::Vec (length 4611686018427387904, capacity 4611686018427387904) = {1, 2, 3...}"});
  check(steps, session(dir_of(LIBRARY), steps, {"LC_ALL=C.UTF-8"}));
}

// The elements between the outer braces of a printed sequence, split at ", " (enough for
// numbers and short words).
std::vector<std::string> elements_of(const std::string& printed) {
  std::vector<std::string> items;
  size_t open = printed.find('{');
  size_t close = printed.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return items;
  std::string inner = printed.substr(open + 1, close - open - 1);
  for (size_t at = 0; at <= inner.size();) {
    size_t comma = inner.find(", ", at);
    if (comma == std::string::npos) comma = inner.size();
    items.push_back(inner.substr(at, comma - at));
    at = comma + 2;
  }
  return items;
}

// Hash maps and sets print in bucket order, which is the order the map's own iteration shows
// and differs from run to run: the program records that order beside each map, and the
// expected text is built from it in the same session. The squares span several groups of
// buckets and hold tombstones.
TEST_F(Gdb, HashMapsPrintEveryEntryInIterationOrder) {
  std::vector<Step> steps = {
      {"set print elements unlimited", ""},
      {"print word_order", ""},
      {"print squares_order", ""},
      {"print hash_set_order", ""},
      {"print word_map", ""},
      {"print squares", ""},
      {"print small_hash_set", ""},
      {"print no_hash_map", "vrel::HashMap (length 0)"},
      {"print emptied", "vrel::HashMap (length 0)"},
      {"print *&word_map", ""},
      {"set print elements 4", ""},
      {"print squares", ""},
  };
  std::string transcript = session(dir_of(LIBRARY), steps, {"LC_ALL=C.UTF-8"});
  std::vector<std::string> got = outputs(transcript);
  ASSERT_EQ(got.size(), steps.size()) << transcript;
  const std::vector<std::string> words = elements_of(value_of(got[1]));
  const std::vector<std::string> squares = elements_of(value_of(got[2]));
  const std::vector<std::string> set = elements_of(value_of(got[3]));

  // The recorded orders hold exactly the keys put in.
  std::vector<std::string> sorted_words = words;
  std::sort(sorted_words.begin(), sorted_words.end());
  EXPECT_EQ(sorted_words, (std::vector<std::string>{R"("one")", R"("three")", R"("two")"})) << got[1];
  std::vector<int> keys;
  for (const std::string& k : squares) keys.push_back(std::stoi(k));
  std::sort(keys.begin(), keys.end());
  std::vector<int> kept;
  for (int i = 0; i < 100; ++i)
    if (i % 3 != 0) kept.push_back(i);
  EXPECT_EQ(keys, kept) << got[2];
  ASSERT_EQ(set.size(), 3u) << got[3];

  const std::map<std::string, std::string> word_values = {{R"("one")", "1"}, {R"("two")", "2"}, {R"("three")", "3"}};
  std::string word_map = "vrel::HashMap (length 3) = {";
  for (size_t i = 0; i < words.size(); ++i) word_map += (i ? ", [" : "[") + words[i] + "] = " + word_values.at(words[i]);
  word_map += "}";
  std::string all = "vrel::HashMap (length " + std::to_string(squares.size()) + ") = {";
  std::string limited = all;
  for (size_t i = 0; i < squares.size(); ++i) {
    const int k = std::stoi(squares[i]);
    const std::string entry = (i ? ", [" : "[") + squares[i] + "] = " + std::to_string(k * k);
    all += entry;
    if (i < 2) limited += entry;
  }
  all += "}";
  limited += "...}";
  EXPECT_EQ(value_of(got[4]), word_map);
  EXPECT_EQ(value_of(got[5]), all);
  EXPECT_EQ(value_of(got[6]), "vrel::HashSet (length 3) = {" + set[0] + ", " + set[1] + ", " + set[2] + "}");
  EXPECT_EQ(value_of(got[7]), steps[7].expected);
  EXPECT_EQ(value_of(got[8]), steps[8].expected);
  EXPECT_EQ(value_of(got[9]), word_map);
  EXPECT_EQ(value_of(got[11]), limited);
}

// A library whose debug sections were stripped gets the same printers from its auto-load file,
// the printers' script installed beside it as "<library file>-gdb.py".
TEST_F(Gdb, AutoLoadFileServesAStrippedLibrary) {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrel_gdb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  const std::string copy = dir + "/" + LIBRARY.substr(LIBRARY.rfind('/') + 1);
  const std::string link = dir + "/" + SONAME;
  struct Cleanup {
    std::string dir, copy, link;
    ~Cleanup() {
      for (const std::string& f : {copy + "-gdb.py", copy, link}) unlink(f.c_str());
      rmdir(dir.c_str());
    }
  } cleanup{dir, copy, link};
  run({find_on_path("objcopy"), "--remove-section=.debug_gdb_scripts", LIBRARY, copy}, {});
  // As installed: the SONAME links to the versioned file, and the script is named after that.
  if (link != copy) {
    ASSERT_EQ(symlink(copy.substr(dir.size() + 1).c_str(), link.c_str()), 0);
  }
  {
    std::ifstream in(PRINTERS, std::ios::binary);
    std::ofstream out(copy + "-gdb.py", std::ios::binary);
    out << in.rdbuf();
  }
  std::vector<Step> steps = prints({
      {"numbers", "vrel::Vec (length 3, capacity 8) = {1, 2, 3}"},
      {"small_map", R"(vrel::BTreeMap (length 3) = {[1] = "one", [2] = "two", [3] = "three"})"},
  });
  steps.push_back({"info auto-load python-scripts", ""});
  std::string transcript = session(dir, steps, {"LC_ALL=C.UTF-8", "LD_LIBRARY_PATH=" + dir});
  std::vector<std::string> got = outputs(transcript);
  ASSERT_EQ(got.size(), steps.size()) << transcript;
  for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(value_of(got[i]), steps[i].expected) << steps[i].command;
  EXPECT_NE(got.back().find("Yes     " + copy + "-gdb.py"), std::string::npos) << got.back();
}

}  // namespace
