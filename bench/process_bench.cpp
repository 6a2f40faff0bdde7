// Starting processes and collecting their output, each beside the bare platform calls doing
// the same work:
//   BM_spawn_wait        /bin/true started and waited for: `Command::status` on the platform
//                        spawn path against posix_spawnp + waitpid;
//   BM_fork_exec_wait    the same on the fork path (a pre-exec hook that does nothing sends it
//                        there) against fork + execvp + waitpid;
//   BM_output_256MiB     a child writing 256 MiB to its standard output, read to the end into
//                        memory: `Command::output` against popen + fread into a buffer grown
//                        with realloc.
// The writing child is this program itself, started with --vrel-bench-writer BYTES.
#include "vrel/system/process/command.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// The byte count passed to the writing child and the length each output benchmark expects back:
// 268435456.
constexpr size_t OUTPUT_BYTES = size_t{256} << 20;
// Set by main before the benchmarks run; both output benchmarks start this path as their child.
std::string SELF;

// Runs in the child. The return value becomes its exit status, which the parent checks along with
// the length; n of 0 writes nothing and succeeds.
int write_bytes(size_t n) {
  static char buf[1 << 20];
  std::memset(buf, 'x', sizeof buf);
  while (n > 0) {
    const size_t k = n < sizeof buf ? n : sizeof buf;
    const ssize_t w = write(1, buf, k);
    if (w <= 0) return 1;
    // A pipe may take fewer bytes than offered, so the count drops by what was written, not by k.
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// Hands over only a pointer and a length, so s must outlive the use of the result.
vrel::OsStr os(const std::string& s) {
  return vrel::OsStr::from_bytes(vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size()));
}

void BM_spawn_wait_vrel(benchmark::State& state) {
  for (auto _ : state) {
    vrel::process::ExitStatus s = vrel::process::Command("/bin/true").status().unwrap();
    if (!s.success()) state.SkipWithError("child failed");
  }
}
// Wall-clock time is what counts: much of the work happens in the child, outside this process's
// CPU time.
BENCHMARK(BM_spawn_wait_vrel)->Name("BM_spawn_wait/vrel")->UseRealTime();

void BM_spawn_wait_posix_spawnp(benchmark::State& state) {
  for (auto _ : state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    pid_t pid;
    // Failure comes back as the error number itself, not as -1, hence the test against 0.
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("posix_spawnp");
    int status;
    // A signal can interrupt the wait; retrying makes sure the child is reaped before the next
    // iteration.
    while (waitpid(pid, &status, 0) == -1) {
    }
    // The raw wait status is 0 only for a normal exit with code 0.
    if (status != 0) state.SkipWithError("child failed");
  }
}
BENCHMARK(BM_spawn_wait_posix_spawnp)->Name("BM_spawn_wait/posix_spawnp")->UseRealTime();

void BM_fork_exec_wait_vrel(benchmark::State& state) {
  for (auto _ : state) {
    vrel::process::Command c("/bin/true");
    c.pre_exec([]() -> vrel::io::Result<vrel::Unit> { return vrel::Ok(); });
    if (!c.status().unwrap().success()) state.SkipWithError("child failed");
  }
}
BENCHMARK(BM_fork_exec_wait_vrel)->Name("BM_fork_exec_wait/vrel")->UseRealTime();

void BM_fork_exec_wait_fork_execvp(benchmark::State& state) {
  for (auto _ : state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      // Returns only on failure. _exit then ends the child without running exit handlers or
      // flushing stdio buffers copied from the parent, and 127 gives the parent a nonzero status.
      execvp(prog, argv);
      _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) == -1) {
    }
    if (status != 0) state.SkipWithError("child failed");
  }
}
BENCHMARK(BM_fork_exec_wait_fork_execvp)->Name("BM_fork_exec_wait/fork_execvp")->UseRealTime();

void BM_output_vrel(benchmark::State& state) {
  for (auto _ : state) {
    vrel::process::Command c(os(SELF));
    c.arg("--vrel-bench-writer").arg(os(std::to_string(OUTPUT_BYTES)));
    vrel::process::Output o = c.output().unwrap();
    if (o.stdout.len() != OUTPUT_BYTES || !o.status.success()) state.SkipWithError("short output");
    benchmark::DoNotOptimize(o.stdout.as_ptr());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OUTPUT_BYTES));
}
BENCHMARK(BM_output_vrel)->Name("BM_output_256MiB/vrel")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_output_popen(benchmark::State& state) {
  // popen runs this through a shell; exec replaces that shell with the writer, and the quotes keep
  // a path with spaces in one piece.
  const std::string cmd = "exec '" + SELF + "' --vrel-bench-writer " + std::to_string(OUTPUT_BYTES);
  for (auto _ : state) {
    FILE* f = popen(cmd.c_str(), "r");
    size_t cap = 1 << 16, len = 0;
    char* buf = static_cast<char*>(std::malloc(cap));
    for (;;) {
      // Doubles from 64 KiB. At 256 MiB the buffer is exactly full, so it grows once more, to 512
      // MiB, before fread can return 0 at end of file.
      if (len == cap) buf = static_cast<char*>(std::realloc(buf, cap *= 2));
      const size_t n = fread(buf + len, 1, cap - len, f);
      if (n == 0) break;
      len += n;
    }
    const int status = pclose(f);
    if (len != OUTPUT_BYTES || status != 0) state.SkipWithError("short output");
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OUTPUT_BYTES));
}
BENCHMARK(BM_output_popen)->Name("BM_output_256MiB/popen_fread")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the benchmark setup: the child's standard output may carry nothing but the
  // requested bytes.
  if (argc == 3 && std::strcmp(argv[1], "--vrel-bench-writer") == 0) return write_bytes(std::strtoull(argv[2], nullptr, 10));
  char self[4096];
  // readlink adds no terminator, so the returned length delimits the path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  SELF.assign(self, static_cast<size_t>(n));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
