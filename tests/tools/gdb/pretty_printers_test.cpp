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

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string PROGRAM = std::string(VREL_TEST_PROGRAMS_DIR) + "/gdb_values";
const std::string LIBRARY = VREL_LIBRARY_FILE;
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

// A library whose debug sections were stripped gets the same printers from its auto-load file,
// the printers' script installed beside it as "<library file>-gdb.py".
TEST_F(Gdb, AutoLoadFileServesAStrippedLibrary) {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrel_gdb_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  const std::string copy = dir + "/" + LIBRARY.substr(LIBRARY.rfind('/') + 1);
  struct Cleanup {
    std::string dir, copy;
    ~Cleanup() {
      for (const std::string& f : {copy + "-gdb.py", copy}) unlink(f.c_str());
      rmdir(dir.c_str());
    }
  } cleanup{dir, copy};
  run({find_on_path("objcopy"), "--remove-section=.debug_gdb_scripts", LIBRARY, copy}, {});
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
