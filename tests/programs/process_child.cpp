// The child and parent roles of the process tests:
//   process_child interleave MIB     MIB MiB of a reproducible stream to each of descriptors 1 and
//                                    2, in alternating chunks of varying size
//   process_child fds                every open descriptor, one per line, then "self N" for the
//                                    listing's own
//   process_child abort              ends by process::abort
//   process_child swap spawn|fork    runs a shell with its output on our 2 and its error on our 1
//   process_child closed_stdin spawn|fork
//                                    with our descriptor 0 closed, pipes "hello" through cat
//   process_child exec ok|missing    replaces itself by a shell (exit 7), or fails to and says so
//   process_child setuid_denied      as an unprivileged user, asks for user 0 in a child
// "fork" adds a working directory, which sends the start down the fork path.
#include "tests/support/pattern.h"
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/process/command.h"
#include "vrel/system/process/process.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vrel;

namespace {

void say(const std::string& s) { (void)!write(1, s.data(), s.size()); }
std::string str(const String& s) { return std::string(s.data(), s.len()); }
std::string str(const Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.as_ptr()), v.len()); }

bool write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int interleave(size_t mib) {
  vrel_test::Pattern streams[2] = {vrel_test::Pattern(1), vrel_test::Pattern(2)};
  size_t left[2] = {mib << 20, mib << 20};
  static unsigned char buf[262144];
  for (size_t i = 0; left[0] + left[1] > 0; ++i) {
    const int s = static_cast<int>(i % 2);
    size_t n = vrel_test::chunk_size(i / 2 + static_cast<size_t>(s) * 3);
    if (n > left[s]) n = left[s];
    streams[s].fill(buf, n);
    if (!write_all(1 + s, buf, n)) return 1;
    left[s] -= n;
  }
  return 0;
}

int list_fds() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 1;
  std::string out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    out += e->d_name;
    out += '\n';
  }
  out += "self " + std::to_string(dirfd(d)) + "\n";
  closedir(d);
  say(out);
  return 0;
}

void maybe_fork_path(process::Command& c, const char* how) {
  if (std::strcmp(how, "fork") == 0) c.current_dir("/");
}

int swap(const char* how) {
  process::Command c("/bin/sh");
  c.arg("-c").arg("echo out; echo err >&2");
  c.stdout(process::Stdio::from_raw_fd(2)).stderr(process::Stdio::from_raw_fd(1));
  maybe_fork_path(c, how);
  return c.status().unwrap().success() ? 0 : 1;
}

int closed_stdin(const char* how) {
  close(0);
  process::Command c("/bin/cat");
  c.stdin(process::Stdio::piped()).stdout(process::Stdio::piped()).stderr(process::Stdio::piped());
  maybe_fork_path(c, how);
  process::Child child = c.spawn().unwrap();
  child.stdin->write_all(Str("hello").as_bytes()).unwrap();
  process::Output o = std::move(child).wait_with_output().unwrap();
  say(str(o.stdout) + "|" + str(o.stderr) + "|" + str(format<"{}">(o.status)));
  return 0;
}

int exec(const char* how) {
  if (std::strcmp(how, "ok") == 0) {
    io::Error e = process::Command("/bin/sh").arg("-c").arg("echo replaced $VREL_EXEC_VAR; exit 7").env("VREL_EXEC_VAR", "1").exec();
    say(str(format<"exec returned: {}\n">(e)));
    return 1;
  }
  io::Error e = process::Command("/nonexistent/vrel-no-such-program").env("VREL_EXEC_VAR", "1").exec();
  // The failed exec put our own environment back.
  const char* home = getenv("VREL_EXEC_KEEP");
  say(std::string(e.raw_os_error() == Option<i32>(ENOENT) ? "ENOENT" : "other") + " " + (home ? home : "(unset)") +
      (getenv("VREL_EXEC_VAR") == nullptr ? " clean" : " leaked") + "\n");
  return 0;
}

int setuid_denied() {
  if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
  process::Command c("/bin/true");
  c.uid(0);
  io::Result<process::Child> r = c.spawn();
  if (r.is_ok()) return 3;
  say(r.unwrap_err_unchecked().raw_os_error() == Option<i32>(EPERM) ? "EPERM\n" : "other\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const char* how = argc > 2 ? argv[2] : "";
  if (mode == "interleave") return interleave(std::strtoul(how, nullptr, 10));
  if (mode == "fds") return list_fds();
  if (mode == "abort") process::abort();
  if (mode == "swap") return swap(how);
  if (mode == "closed_stdin") return closed_stdin(how);
  if (mode == "exec") return exec(how);
  if (mode == "setuid_denied") return setuid_denied();
  return 2;
}
