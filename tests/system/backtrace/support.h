// Helpers of the symbolization tests: scratch directories, running the toolchain's programs,
// and reading what `llvm-symbolizer` answers.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace symtest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/vrel-symbolize-XXXXXX";
    if (mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~TempDir() {
    if (path_.empty()) return;
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;
  std::string out;
  bool ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `argv` (found on PATH) with standard input from `stdin_file` (or /dev/null), standard
// output collected and standard error into `stderr_file` (or /dev/null).
inline RunResult run(const std::vector<std::string>& argv, const std::string& stdin_file = "",
               const std::string& stderr_file = "") {
  RunResult r;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, stderr_file.empty() ? "/dev/null" : stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc == 0) {
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    waitpid(pid, &r.status, 0);
  }
  close(out[0]);
  return r;
}

inline bool executable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

// The LLVM 14 tool `name` (Debian installs it as `<name>-14` and in its own folder).
inline std::string llvm_tool(const std::string& name) {
  const std::string folder = "/usr/lib/llvm-14/bin/" + name;
  if (executable(folder)) return folder;
  for (const std::string& dir : {std::string("/usr/bin/"), std::string("/usr/local/bin/")}) {
    if (executable(dir + name + "-14")) return dir + name + "-14";
    if (executable(dir + name)) return dir + name;
  }
  return name;
}

inline void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// One frame as both sides report it. An unknown name or file is "", an unknown line or
// column 0.
struct Frame {
  std::string name;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  bool operator==(const Frame&) const = default;
};
using Chain = std::vector<Frame>;

inline std::string show(const Chain& c) {
  std::string s;
  for (const Frame& f : c)
    s += "    " + (f.name.empty() ? "??" : f.name) + " at " + (f.file.empty() ? "??" : f.file) + ":" +
         std::to_string(f.line) + ":" + std::to_string(f.column) + "\n";
  return s.empty() ? "    (nothing)\n" : s;
}

// `llvm-symbolizer --inlines` (the LLVM output style) on `addrs` in `object`: one chain per
// address, innermost first, with names as the debug information or symbol table spells them.
inline std::vector<Chain> llvm_symbolize(const std::string& object, const std::vector<unsigned long>& addrs,
                                         const std::string& scratch_dir) {
  std::string input;
  char buf[32];
  for (unsigned long a : addrs) {
    std::snprintf(buf, sizeof buf, "0x%lx\n", a);
    input += buf;
  }
  const std::string in = scratch_dir + "/addresses.txt";
  write_file(in, input);
  RunResult r = run({llvm_tool("llvm-symbolizer"), "--inlines", "--no-demangle", "--functions=linkage",
               "--output-style=LLVM", "--obj=" + object},
              in);
  EXPECT_TRUE(r.ok()) << "llvm-symbolizer failed";
  std::vector<Chain> out;
  Chain cur;
  size_t i = 0;
  std::vector<std::string> lines;
  while (i < r.out.size()) {
    size_t j = r.out.find('\n', i);
    if (j == std::string::npos) j = r.out.size();
    lines.push_back(r.out.substr(i, j - i));
    i = j + 1;
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].empty()) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    Frame f;
    f.name = lines[k] == "??" ? "" : lines[k];
    if (k + 1 < lines.size()) {
      // file:line:column, the file possibly holding colons itself.
      const std::string& loc = lines[++k];
      size_t c2 = loc.rfind(':');
      size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : loc.rfind(':', c2 - 1);
      if (c1 != std::string::npos) {
        f.file = loc.substr(0, c1);
        f.line = static_cast<unsigned>(std::strtoul(loc.c_str() + c1 + 1, nullptr, 10));
        f.column = static_cast<unsigned>(std::strtoul(loc.c_str() + c2 + 1, nullptr, 10));
      }
      if (f.file == "??") f.file.clear();
    }
    if (f.name.empty() && f.file.empty() && f.line == 0) continue;  // "??" and "??:0:0": nothing known
    cur.push_back(f);
  }
  return out;
}

}  // namespace symtest

namespace symtest {
inline void PrintTo(const Frame& f, std::ostream* os) { *os << show(Chain{f}); }
}  // namespace symtest
