// Running a test program (tests/programs/<name>, linked against libvrel.so) and collecting
// what it did: exit status or signal, standard output, standard error.
//
//   vrel_test::Outcome o = vrel_test::run_program("rt_child", "panic");
//   EXPECT_TRUE(o.exited_with(101)) << o;
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vrel_test {

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed_by(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "status " << o.status << "\n--- stdout\n" << o.out << "--- stderr\n" << o.err;
}

struct Spawn {
  // NAME=value entries (replacing any of the same name), or NAME alone to unset it.
  std::vector<std::string> env;
  // The child's descriptor 1 is closed instead of a pipe.
  bool close_stdout = false;
  // The child's descriptor 1 is a pipe whose reading end is already closed.
  bool dead_stdout = false;
  // The child's descriptor 0 is /dev/null (else it inherits ours).
  bool stdin_null = false;
  // The child's working directory (else ours).
  std::string cwd;
};

// Runs tests/programs/<program> with the arguments `args`.
inline Outcome run_program(const std::string& program, std::vector<std::string> args, const Spawn& how = {}) {
  const std::string path = std::string(VREL_TEST_PROGRAMS_DIR) + "/" + program;
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  if (how.dead_stdout) close(out[0]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (how.stdin_null) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (how.close_stdout) {
    posix_spawn_file_actions_addclose(&fa, 1);
  } else {
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!how.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, how.cwd.c_str());

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : how.env) {
      const std::string name = x.substr(0, x.find('='));
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env_strings.push_back(entry);
  }
  for (const std::string& x : how.env)
    if (x.find('=') != std::string::npos) env_strings.push_back(x);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(err[1]);

  // Both pipes at once, so that a child filling one never blocks on it.
  Outcome o;
  pollfd fds[2] = {{how.dead_stdout ? -1 : out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open_fds = how.dead_stdout ? 1 : 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  waitpid(pid, &o.status, 0);
  return o;
}

// Everything left to read on `fd`, which is then closed.
inline std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

// With one argument.
inline Outcome run_program(const std::string& program, const std::string& arg, const Spawn& how = {}) {
  return run_program(program, std::vector<std::string>{arg}, how);
}
// With none.
inline Outcome run_program(const std::string& program) { return run_program(program, std::vector<std::string>{}); }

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

// Sanitizer runtimes take SIGSEGV and SIGBUS for their own reports before the program starts;
// the overflow tests need the runtime's own handler.
inline std::vector<std::string> no_sanitizer_signal_handlers() {
  return {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:detect_leaks=0:use_sigaltstack=0",
          "UBSAN_OPTIONS=handle_segv=0:handle_sigbus=0"};
}

}  // namespace vrel_test
