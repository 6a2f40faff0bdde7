// Shared fixtures of the heap tests: an element type that counts its lifetimes, and a runner
// for the small programs of tests/programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Under AddressSanitizer an impossible request must come back as null, as it does from the C
// allocator. Expand once in one file of a test program.
#if defined(__SANITIZE_ADDRESS__)
#define VREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VREL_TEST_ASAN 1
#endif
#endif
#ifdef VREL_TEST_ASAN
#define VREL_TEST_ALLOCATOR_MAY_RETURN_NULL() \
  extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#else
#define VREL_TEST_ALLOCATOR_MAY_RETURN_NULL()
#endif

namespace vrel_test {

// Counts constructions and destructions; the payload doubles as an identity.
struct Tracked {
  static inline long live = 0;
  static inline long constructed = 0;
  static inline long destroyed = 0;
  static void reset() { live = constructed = destroyed = 0; }

  int v;
  bool alive = true;
  Tracked(int x = 0) : v(x) { ++live, ++constructed; }
  Tracked(const Tracked& o) : v(o.v) {
    EXPECT_TRUE(o.alive) << "copied a destroyed element";
    ++live, ++constructed;
  }
  Tracked(Tracked&& o) noexcept : v(o.v) {
    EXPECT_TRUE(o.alive) << "moved a destroyed element";
    ++live, ++constructed;
  }
  Tracked& operator=(const Tracked& o) {
    EXPECT_TRUE(alive && o.alive);
    v = o.v;
    return *this;
  }
  Tracked& operator=(Tracked&& o) noexcept {
    v = o.v;
    return *this;
  }
  ~Tracked() {
    EXPECT_TRUE(alive) << "destroyed twice";
    alive = false;
    --live, ++destroyed;
  }
  bool operator==(const Tracked& o) const { return v == o.v; }
};

struct Outcome {
  int status = 0;  // as from waitpid
  std::string out, err;
  bool signaled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Drops the notes a sanitized child prints about refused allocations ("==PID==WARNING: ...
// failed to allocate ..."), which are not the program's own output.
inline std::string strip_sanitizer_notes(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\n', i);
    j = j == std::string::npos ? s.size() : j + 1;
    std::string line = s.substr(i, j - i);
    if (!(line.rfind("==", 0) == 0 && line.find("failed to allocate") != std::string::npos)) out += line;
    i = j;
  }
  return out;
}

// Runs tests/programs/<name> with `args`, capturing both output streams (in files, so that a
// full pipe cannot stall the child).
inline Outcome run_program(const std::string& name, std::vector<std::string> args = {}) {
  std::string path = std::string(VREL_TEST_PROGRAMS_DIR) + "/" + name;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    std::vector<char*> argv{path.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Sanitized builds: an impossible request must come back as null, as from the C allocator.
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 1);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  Outcome o;
  waitpid(pid, &o.status, 0);
  rewind(out);
  rewind(err);
  o.out = slurp(fileno(out));
  o.err = strip_sanitizer_notes(slurp(fileno(err)));
  fclose(out);
  fclose(err);
  return o;
}

}  // namespace vrel_test
